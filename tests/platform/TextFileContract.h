// What Save and the sweep rely on from the file layer, stated once and run
// against every implementation: the bytes of each kind of file, the
// replacement at Close and the log's appending, what is refused at open and
// with which error, that a failed or dropped save leaves the previous file as
// it was and nothing else behind, the folders it makes and a stopped run's
// temporary files.
//
// An implementation takes part through an environment class Env with
//   Env();                              a fresh, empty scratch folder
//   std::unique_ptr<ITextFiles> Files(TemporaryFileNames names = {});
//                                       the layer; names as in TextFile.h
//   std::string Path(std::string_view relative);
//                                       the path the program passes for a
//                                       name in the folder ('/' between parts)
//   std::string Read(std::string_view relative);   the bytes, "<missing>" when absent
//   void Write(std::string_view relative, std::string_view bytes);
//   void MakeFolder(std::string_view relative);
//   void SetReadOnly(std::string_view relative, bool readOnly);
//   std::vector<std::string> Entries();  the names in the folder, sorted
// Include this header, define the Env, then instantiate the suite:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Sim, TextFileContract, SimTextFileEnv);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextFile.h"

namespace quorvel::contract {

inline void ExpectFileError(const Error& e, std::int32_t number, std::string_view description) {
    EXPECT_EQ(e.number, number);
    EXPECT_EQ(e.description, description);
    EXPECT_EQ(e.source, "Quorvel");
}

template <class Env>
class TextFileContract : public ::testing::Test {
protected:
    Env env;
    using Names = std::vector<std::string>;

    // Opens, writes every line and closes; fails the test at the first failure.
    void Save(ITextFiles& files, const std::string& path, const Names& lines,
              const TextFileOptions& options = kSavedReportFile) {
        auto file = files.OpenForOutput(path, options);
        ASSERT_TRUE(file.ok()) << file.error().number << " " << file.error().description;
        for (const std::string& line : lines) ASSERT_TRUE(file.value()->WriteLine(line).ok()) << line;
        const Status closed = file.value()->Close();
        ASSERT_TRUE(closed.ok()) << closed.error().number << " " << closed.error().description;
    }

    // Temporary names that can never be made: longer than any file system holds.
    static TemporaryFileNames Unmakeable() {
        return [](int) { return std::string(300, 't'); };
    }

    // The entries of the folder that are the layer's temporary files.
    std::vector<std::string> Temporaries() {
        std::vector<std::string> found;
        for (const std::string& name : env.Entries()) {
            if (name.rfind("~qv", 0) == 0 && name.size() > 7 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
                found.push_back(name);
            }
        }
        return found;
    }
};

struct Kind {
    const char* what;
    TextFileOptions options;
};
// A path refused with a file error.
struct PathCase {
    const char* what;
    std::string path;
    std::int32_t number;
};
inline const Kind kKinds[] = {
    {"saved report", kSavedReportFile},
    {"report file", kReportFile},
    {"CSV", kCsvFile},
    {"log", kLogFile},
};
TYPED_TEST_SUITE_P(TextFileContract);

TYPED_TEST_P(TextFileContract, WritesEachLineEndedByCrLfInTheCodePage) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string bytes;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"one line", {"Platform ID: NT Platform"}, "Platform ID: NT Platform\r\n"},
        {"empty lines", {"", ": "}, "\r\n: \r\n"},
        {"a leading tab", {"\tFree Space: 1.00 Megs"}, "\tFree Space: 1.00 Megs\r\n"},
        {"code page letters", {"Caf\xC3\xA9 \xE2\x82\xAC"}, "Caf\xE9 \x80\r\n"},
        {"letters it lacks", {"\xE4\xB8\xAD|\xF0\x9F\x98\x80"}, "?|?\r\n"},
    };
    auto files = this->env.Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Once as a new file, once over the file just written.
        for (int round = 0; round < 2; ++round) {
            this->Save(*files, this->env.Path("report.txt"), c.lines);
            EXPECT_EQ(this->env.Read("report.txt"), c.bytes);
            EXPECT_EQ(this->env.Entries(), typename TestFixture::Names{"report.txt"});
        }
    }
}

TYPED_TEST_P(TextFileContract, ReplacesTheOldFileAtCloseAndNotBefore) {
    this->env.Write("report.txt", "old content that is longer\r\n");
    auto files = this->env.Files();
    auto file = files->OpenForOutput(this->env.Path("report.txt"));
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value()->WriteLine("new").ok());
    EXPECT_EQ(this->env.Read("report.txt"), "old content that is longer\r\n");
    ASSERT_TRUE(file.value()->Close().ok());
    EXPECT_EQ(this->env.Read("report.txt"), "new\r\n");
    EXPECT_EQ(this->env.Entries(), typename TestFixture::Names{"report.txt"});

    // Closed is closed: nothing more is written, and the file stays as saved.
    ExpectFileError(file.value()->WriteLine("late").error(), 52, "Bad file name or number");
    ExpectFileError(file.value()->Close().error(), 52, "Bad file name or number");
    EXPECT_EQ(this->env.Read("report.txt"), "new\r\n");
}

TYPED_TEST_P(TextFileContract, ADroppedSaveLeavesTheOldFileAndNothingElse) {
    // With a temporary file, and written in place where none can be made.
    for (bool temporary : {true, false}) {
        SCOPED_TRACE(temporary ? "temporary file" : "in place");
        auto files = this->env.Files(temporary ? TemporaryFileNames{} : this->Unmakeable());
        this->env.Write("old.txt", "old\r\n");
        {
            auto file = files->OpenForOutput(this->env.Path("old.txt"));
            ASSERT_TRUE(file.ok());
            ASSERT_TRUE(file.value()->WriteLine("new").ok());
        }
        {
            auto file = files->OpenForOutput(this->env.Path("new.txt"));
            ASSERT_TRUE(file.ok());
            ASSERT_TRUE(file.value()->WriteLine("new").ok());
        }
        EXPECT_EQ(this->env.Read("old.txt"), "old\r\n");
        EXPECT_EQ(this->env.Entries(), typename TestFixture::Names{"old.txt"});
    }
}

TYPED_TEST_P(TextFileContract, ACloseThatCannotReplaceTheTargetFailsAndKeepsTheOldFile) {
    // The target turns read-only while the report is written.
    for (bool temporary : {true, false}) {
        SCOPED_TRACE(temporary ? "temporary file" : "in place");
        auto files = this->env.Files(temporary ? TemporaryFileNames{} : this->Unmakeable());
        this->env.Write("report.txt", "old\r\n");
        auto file = files->OpenForOutput(this->env.Path("report.txt"));
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file.value()->WriteLine("new").ok());
        this->env.SetReadOnly("report.txt", true);
        const Status closed = file.value()->Close();
        this->env.SetReadOnly("report.txt", false);
        ASSERT_FALSE(closed.ok());
        ExpectFileError(closed.error(), 75, "Path/File access error");
        EXPECT_EQ(this->env.Read("report.txt"), "old\r\n");
        EXPECT_EQ(this->env.Entries(), typename TestFixture::Names{"report.txt"});
    }
}

TYPED_TEST_P(TextFileContract, RefusesAtOpenWithTheFileErrorAndChangesNothing) {
    TypeParam& env = this->env;
    env.Write("old.txt", "old\r\n");
    env.Write("readonly.txt", "keep\r\n");
    env.SetReadOnly("readonly.txt", true);
    env.MakeFolder("folder");
    struct Case {
        const char* what;
        std::string path;
        std::int32_t number;
        const char* description;
    };
    const Case cases[] = {
        {"a NUL in the path", env.Path("old.txt") + std::string(1, '\0') + "x", 52, "Bad file name or number"},
        {"a name longer than the file system holds", env.Path(std::string(300, 'n') + ".txt"), 52,
         "Bad file name or number"},
        {"a folder that does not exist", env.Path("missing/report.txt"), 76, "Path not found"},
        {"a file as the folder", env.Path("old.txt/report.txt"), 76, "Path not found"},
        {"a folder as the target", env.Path("folder"), 75, "Path/File access error"},
        {"a read-only target", env.Path("readonly.txt"), 75, "Path/File access error"},
    };
    auto files = env.Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = files->OpenForOutput(c.path);
        ASSERT_FALSE(file.ok());
        ExpectFileError(file.error(), c.number, c.description);
    }
    env.SetReadOnly("readonly.txt", false);
    EXPECT_EQ(env.Read("old.txt"), "old\r\n");
    EXPECT_EQ(env.Read("readonly.txt"), "keep\r\n");
    EXPECT_EQ(env.Entries(), (typename TestFixture::Names{"folder", "old.txt", "readonly.txt"}));
}

TYPED_TEST_P(TextFileContract, ALongNameThatFitsIsSaved) {
    // As long as the file system allows: a temporary named after it would not fit.
    const std::string name = std::string(246, 'l') + ".txt";
    auto files = this->env.Files();
    this->Save(*files, this->env.Path(name), {"first"});
    this->Save(*files, this->env.Path(name), {"second"});
    EXPECT_EQ(this->env.Read(name), "second\r\n");
    EXPECT_EQ(this->env.Entries(), typename TestFixture::Names{name});
}

TYPED_TEST_P(TextFileContract, ATemporaryNameInUseIsNeverOverwritten) {
    this->env.Write("taken.tmp", "the user's own\r\n");
    // The first name is taken; the second is free.
    auto files = this->env.Files([](int attempt) { return attempt == 0 ? "taken.tmp" : "free.tmp"; });
    this->Save(*files, this->env.Path("report.txt"), {"new"});
    EXPECT_EQ(this->env.Read("report.txt"), "new\r\n");
    EXPECT_EQ(this->env.Read("taken.tmp"), "the user's own\r\n");
    EXPECT_EQ(this->env.Entries(), (typename TestFixture::Names{"report.txt", "taken.tmp"}));

    // Every name taken: the target is written in place.
    auto taken = this->env.Files([](int) { return "taken.tmp"; });
    this->Save(*taken, this->env.Path("report.txt"), {"newer"});
    EXPECT_EQ(this->env.Read("report.txt"), "newer\r\n");
    EXPECT_EQ(this->env.Read("taken.tmp"), "the user's own\r\n");
}

TYPED_TEST_P(TextFileContract, WithoutATemporaryFileTheTargetIsWrittenInPlace) {
    auto files = this->env.Files(this->Unmakeable());
    this->env.Write("old.txt", "old content that is longer\r\n");
    auto file = files->OpenForOutput(this->env.Path("old.txt"));
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value()->WriteLine("new").ok());
    ASSERT_TRUE(file.value()->WriteLine("\tsecond").ok());
    EXPECT_EQ(this->env.Read("old.txt"), "old content that is longer\r\n");
    ASSERT_TRUE(file.value()->Close().ok());
    EXPECT_EQ(this->env.Read("old.txt"), "new\r\n\tsecond\r\n");

    this->Save(*files, this->env.Path("new.txt"), {"fresh"});
    EXPECT_EQ(this->env.Read("new.txt"), "fresh\r\n");
    this->Save(*files, this->env.Path("old.txt"), {});
    EXPECT_EQ(this->env.Read("old.txt"), "");
    EXPECT_EQ(this->env.Entries(), (typename TestFixture::Names{"new.txt", "old.txt"}));
}


TYPED_TEST_P(TextFileContract, EachKindHasItsEncodingAndByteOrderMark) {
    const std::vector<std::string> lines = {"Computer,Status", "Caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD"};
    struct Case {
        const char* what;
        TextFileOptions options;
        std::string bytes;
    };
    const Case cases[] = {
        {"report file", kReportFile, "Computer,Status\r\nCaf\xE9 \x80 ?\r\n"},
        {"CSV", kCsvFile, "\xEF\xBB\xBF" "Computer,Status\r\nCaf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD\r\n"},
        {"log", kLogFile, "Computer,Status\r\nCaf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD\r\n"},
        {"UTF-8 without a mark", TextFileOptions{.encoding = TextEncoding::Utf8},
         "Computer,Status\r\nCaf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD\r\n"},
    };
    auto files = this->env.Files();
    typename TestFixture::Names written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "out" + std::to_string(written.size()) + ".txt";
        written.push_back(name);
        auto file = files->OpenForOutput(this->env.Path(name), c.options);
        ASSERT_TRUE(file.ok()) << file.error().description;
        for (const std::string& line : lines) ASSERT_TRUE(file.value()->WriteLine(line).ok());
        ASSERT_TRUE(file.value()->Close().ok());
        EXPECT_EQ(this->env.Read(name), c.bytes);
        EXPECT_EQ(this->env.Entries(), written);
    }
    // A CSV with no line yet is its mark alone.
    auto file = files->OpenForOutput(this->env.Path("empty.csv"), kCsvFile);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value()->Close().ok());
    EXPECT_EQ(this->env.Read("empty.csv"), "\xEF\xBB\xBF");
}

TYPED_TEST_P(TextFileContract, TheLogIsAppendedToLineByLine) {
    auto files = this->env.Files();
    // Made when missing, each line there as soon as it is written.
    auto first = files->OpenForOutput(this->env.Path("run.log"), kLogFile);
    ASSERT_TRUE(first.ok()) << first.error().description;
    ASSERT_TRUE(first.value()->WriteLine("run: one").ok());
    EXPECT_EQ(this->env.Read("run.log"), "run: one\r\n");
    ASSERT_TRUE(first.value()->Close().ok());

    // The next run adds to it, and one that is dropped keeps what it wrote.
    {
        auto second = files->OpenForOutput(this->env.Path("run.log"), kLogFile);
        ASSERT_TRUE(second.ok());
        ASSERT_TRUE(second.value()->WriteLine("run: two").ok());
    }
    EXPECT_EQ(this->env.Read("run.log"), "run: one\r\nrun: two\r\n");
    EXPECT_EQ(this->env.Entries(), typename TestFixture::Names{"run.log"});
}

TYPED_TEST_P(TextFileContract, EveryKindRefusesAReadOnlyTargetAFolderAndAMissingFolder) {
    TypeParam& env = this->env;
    env.Write("readonly.txt", "keep\r\n");
    env.SetReadOnly("readonly.txt", true);
    env.MakeFolder("folder");
    const PathCase cases[] = {
        {"a read-only target", env.Path("readonly.txt"), 75},
        {"a folder as the target", env.Path("folder"), 75},
        {"a folder that does not exist", env.Path("missing/out.txt"), 76},
    };
    auto files = env.Files();
    for (const Kind& kind : kKinds) {
        for (const PathCase& c : cases) {
            if (kind.options.makeFolder && c.number == 76) continue;  // it makes its folder
            SCOPED_TRACE(std::string(kind.what) + ": " + c.what);
            auto file = files->OpenForOutput(c.path, kind.options);
            ASSERT_FALSE(file.ok());
            EXPECT_EQ(file.error().number, c.number) << file.error().description;
        }
    }
    env.SetReadOnly("readonly.txt", false);
    EXPECT_EQ(env.Read("readonly.txt"), "keep\r\n");
    EXPECT_EQ(env.Entries(), (typename TestFixture::Names{"folder", "readonly.txt"}));
}

TYPED_TEST_P(TextFileContract, TheTemporaryFileIsMadeAtOpenAndTheTargetOnlyAtClose) {
    // What a sweep does with its CSV: opened before the first computer, so a
    // path that cannot be written is known at once; the target is not made
    // (not even for a moment) until the content is complete.
    auto files = this->env.Files();
    auto file = files->OpenForOutput(this->env.Path("summary.csv"), kCsvFile);
    ASSERT_TRUE(file.ok());
    const std::vector<std::string> made = this->Temporaries();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(this->env.Entries(), made);
    ASSERT_TRUE(file.value()->WriteLine("Computer").ok());
    ASSERT_TRUE(file.value()->Close().ok());
    EXPECT_EQ(this->env.Entries(), typename TestFixture::Names{"summary.csv"});

    // Where no temporary file can be made, only the window's Save writes the
    // target itself; every other kind is refused and nothing is made.
    auto unmakeable = this->env.Files(this->Unmakeable());
    for (const Kind& kind : {kKinds[1], kKinds[2]}) {
        SCOPED_TRACE(kind.what);
        auto refused = unmakeable->OpenForOutput(this->env.Path("new.txt"), kind.options);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().source, "Quorvel");
        refused = unmakeable->OpenForOutput(this->env.Path("summary.csv"), kind.options);
        ASSERT_FALSE(refused.ok());
    }
    EXPECT_EQ(this->env.Read("summary.csv"), "\xEF\xBB\xBF" "Computer\r\n");
    EXPECT_EQ(this->env.Entries(), typename TestFixture::Names{"summary.csv"});
}

TYPED_TEST_P(TextFileContract, AStopRemovesEveryTemporaryFileAndReplacesNothingMore) {
    TypeParam& env = this->env;
    env.Write("A.TXT", "old A\r\n");
    auto files = env.Files();
    auto report = files->OpenForOutput(env.Path("A.TXT"), kReportFile);
    auto csv = files->OpenForOutput(env.Path("summary.csv"), kCsvFile);
    auto log = files->OpenForOutput(env.Path("run.log"), kLogFile);
    ASSERT_TRUE(report.ok() && csv.ok() && log.ok());
    ASSERT_TRUE(report.value()->WriteLine("new A").ok());
    ASSERT_TRUE(log.value()->WriteLine("run: x").ok());
    EXPECT_EQ(this->Temporaries().size(), 2u);

    // On Windows a file still open goes when its handle does (at the latest
    // when the process ends), elsewhere at once.
    files->RemoveTemporaryFiles();
    // What was open is not put in place; nothing new is begun.
    static_cast<void>(report.value()->WriteLine("more"));
    EXPECT_FALSE(report.value()->Close().ok());
    EXPECT_FALSE(csv.value()->Close().ok());
    EXPECT_FALSE(files->OpenForOutput(env.Path("B.TXT"), kReportFile).ok());
    // The log takes the run's last lines.
    ASSERT_TRUE(log.value()->WriteLine("stopped").ok());
    ASSERT_TRUE(log.value()->Close().ok());

    EXPECT_EQ(env.Read("A.TXT"), "old A\r\n");
    EXPECT_EQ(env.Read("run.log"), "run: x\r\nstopped\r\n");
    EXPECT_EQ(env.Entries(), (typename TestFixture::Names{"A.TXT", "run.log"}));
}

TYPED_TEST_P(TextFileContract, MakeFolderMakesItWithItsParentsAndGivesItsFullPath) {
    TypeParam& env = this->env;
    auto files = env.Files();
    const Result<std::string> made = files->MakeFolder(env.Path("out/site/nightly"));
    ASSERT_TRUE(made.ok()) << made.error().description;
    EXPECT_EQ(made.value(), env.Path("out/site/nightly"));
    // There already, and with a separator at the end: the same folder.
    for (const std::string& again : {env.Path("out/site/nightly"), env.Path("out/site/nightly/")}) {
        SCOPED_TRACE(again);
        const Result<std::string> same = files->MakeFolder(again);
        ASSERT_TRUE(same.ok()) << same.error().description;
        EXPECT_EQ(same.value(), env.Path("out/site/nightly"));
    }
    this->Save(*files, env.Path("out/site/nightly/A.TXT"), {"a"});
    EXPECT_EQ(env.Read("out/site/nightly/A.TXT"), "a\r\n");

    env.Write("plain", "a file\r\n");
    const PathCase cases[] = {
        {"a file at the name", env.Path("plain"), 75},
        {"a file where a folder of the path should be", env.Path("plain/sub"), 76},
        {"a NUL in the path", env.Path("x") + std::string(1, '\0') + "y", 52},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<std::string> refused = files->MakeFolder(c.path);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().number, c.number) << refused.error().description;
    }
    EXPECT_EQ(env.Read("plain"), "a file\r\n");
    EXPECT_EQ(env.Entries(), (typename TestFixture::Names{"out", "plain"}));
}

TYPED_TEST_P(TextFileContract, TheCsvAndTheLogAreMadeWithTheirFolder) {
    TypeParam& env = this->env;
    env.Write("plain", "a file\r\n");
    auto files = env.Files();
    for (const char* path : {"logs/2026/run.log", "csv/site/summary.csv"}) {
        SCOPED_TRACE(path);
        const bool log = std::string_view(path).ends_with(".log");
        this->Save(*files, env.Path(path), {"line"}, log ? kLogFile : kCsvFile);
        EXPECT_EQ(env.Read(path), std::string(log ? "" : "\xEF\xBB\xBF") + "line\r\n");
    }
    // A report's folder is the run's, made once: not made for the file.
    auto report = files->OpenForOutput(env.Path("reports/A.TXT"), kReportFile);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().number, 76);
    // A file where the folder should be: the platform's reason, nothing changed.
    auto csv = files->OpenForOutput(env.Path("plain/summary.csv"), kCsvFile);
    ASSERT_FALSE(csv.ok());
    EXPECT_EQ(csv.error().number, 75);
    EXPECT_EQ(env.Read("plain"), "a file\r\n");
    EXPECT_EQ(env.Entries(), (typename TestFixture::Names{"csv", "logs", "plain"}));
}

REGISTER_TYPED_TEST_SUITE_P(TextFileContract, WritesEachLineEndedByCrLfInTheCodePage,
                            ReplacesTheOldFileAtCloseAndNotBefore, ADroppedSaveLeavesTheOldFileAndNothingElse,
                            ACloseThatCannotReplaceTheTargetFailsAndKeepsTheOldFile,
                            RefusesAtOpenWithTheFileErrorAndChangesNothing, ALongNameThatFitsIsSaved,
                            ATemporaryNameInUseIsNeverOverwritten, WithoutATemporaryFileTheTargetIsWrittenInPlace,
                            EachKindHasItsEncodingAndByteOrderMark, TheLogIsAppendedToLineByLine,
                            EveryKindRefusesAReadOnlyTargetAFolderAndAMissingFolder,
                            TheTemporaryFileIsMadeAtOpenAndTheTargetOnlyAtClose,
                            AStopRemovesEveryTemporaryFileAndReplacesNothingMore,
                            MakeFolderMakesItWithItsParentsAndGivesItsFullPath,
                            TheCsvAndTheLogAreMadeWithTheirFolder);

}  // namespace quorvel::contract
