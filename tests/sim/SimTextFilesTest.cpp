// What the substitute's file layer does beyond the shared contract: the fault
// plan's file operations for every kind of file, the permissions a replaced
// file keeps, a folder so deep that only the target's own name still fits,
// and the rules that Wine cannot show the Windows layer: links (a Unix link
// looks like a plain file to Win32 under Wine), pipes, and a stop's temporary
// files going at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/sim/SimTextFiles.h"

namespace quorvel::sim {
namespace {

namespace fs = std::filesystem;

// Runs the simulated file layer on a real folder and looks at what is left there. The fixture
// makes a new folder for each test. A test opens a file through SimTextFiles, writes lines and
// closes it, then reads the target and the folder listing straight from the disk. A fault plan
// makes a chosen operation fail, and temporary names too long to create force writing in place.
// The tests for links and pipes extend the same fixture and are built only outside Windows.
class SimTextFilesTest : public ::testing::Test {
protected:
    SimTextFilesTest() {
        // The clock reading keeps separate runs apart and the counter keeps apart the tests of one
        // process, so that tests do not meet in one folder.
        static std::atomic<int> counter{0};
        folder_ = fs::temp_directory_path() /
                  ("quorvel-simfiles-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                   "-" + std::to_string(++counter));
        fs::create_directories(folder_);
    }
    ~SimTextFilesTest() override {
        // The overload with an error code reports a failed removal without throwing; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // Opens in binary, so that \r\n is compared as it stands on the disk. A file that cannot be
    // opened gives <missing>, which keeps it apart from an empty one.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The stream is a temporary object, so the file is flushed and closed by the end of the
    // statement and can be opened again at once.
    static void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    // Sorted, because directory_iterator promises no order. Folders and links are listed as well
    // as files.
    static std::vector<std::string> Entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

TEST_F(SimTextFilesTest, AFileFaultLeavesTheOldFileAndNoTemporary) {
    struct Case {
        const char* op;
        std::uint64_t at;
        bool inPlace;
    };
    // The number says which call fails: Write at 2 lets the first line through and fails on the
    // second, while Write at 1 fails before any line has gone in.
    const Case cases[] = {
        {"Open", 1, false}, {"Write", 2, false}, {"Close", 1, false},
        {"Write", 1, true}, {"Close", 1, true},
    };
    for (const Case& c : cases) {
        for (const char* name : {"old.txt", "new.txt"}) {
            SCOPED_TRACE(std::string(c.op) + (c.inPlace ? " in place, " : " with a temporary file, ") + name);
            Write(folder_ / "old.txt", "old\r\n");
            FaultPlan faults({{c.op, "File", c.at, 57, "Device I/O error"}});
            TemporaryFileNames names;
            // 300 characters are more than the 255 that common file systems allow in one name, so
            // no temporary file can be created and the target itself is written.
            if (c.inPlace) names = [](int) { return std::string(300, 't'); };
            SimTextFiles files(folder_, nullptr, &faults, names);
            auto file = files.OpenForOutput(name);
            if (std::string_view(c.op) == "Open") {
                ASSERT_FALSE(file.ok());
                EXPECT_EQ(file.error().number, 57);
            } else {
                ASSERT_TRUE(file.ok());
                // The results are dropped because the row decides which line fails, if either
                // does. Close has to report the failure in each of these cases.
                static_cast<void>(file.value()->WriteLine("one"));
                static_cast<void>(file.value()->WriteLine("two"));
                // The first failure is the one Close reports.
                const Status closed = file.value()->Close();
                ASSERT_FALSE(closed.ok());
                EXPECT_EQ(closed.error().number, 57);
                EXPECT_EQ(closed.error().description, "Device I/O error");
            }
            EXPECT_EQ(Read(folder_ / "old.txt"), "old\r\n");
            // Shows two things at once: no temporary file stays behind, and a failed new.txt is
            // not left there half written.
            EXPECT_EQ(Entries(folder_), std::vector<std::string>{"old.txt"});
        }
    }
}

TEST_F(SimTextFilesTest, AReplacedFileKeepsItsPermissions) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX permissions";
#else
    const fs::path target = folder_ / "report.txt";
    Write(target, "old\r\n");
    // This is mode 0640. Under the common umask of 022 a new file would get 0644, so finding 0640
    // after Close shows that the old mode was carried over.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(target, mode);
    SimTextFiles files(folder_);
    auto file = files.OpenForOutput("report.txt");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value()->WriteLine("new").ok());
    ASSERT_TRUE(file.value()->Close().ok());
    EXPECT_EQ(Read(target), "new\r\n");
    EXPECT_EQ(fs::status(target).permissions(), mode);
#endif
}

TEST_F(SimTextFilesTest, WhereOnlyTheTargetsOwnNameFitsItIsWrittenInPlace) {
#if !defined(__linux__)
    GTEST_SKIP() << "staged with Linux's limit of 4095 bytes on a path";
#else
    // A folder so deep that "a" still fits the system's limit on a path but
    // no temporary name beside it does.
    fs::path deep = folder_;
    while (deep.native().size() < 4090 - 201) deep /= std::string(200, 'd');
    deep /= std::string(4090 - deep.native().size() - 1, 'e');
    ASSERT_EQ(deep.native().size(), 4090u);
    fs::create_directories(deep);
    Write(deep / "a", "old content\r\n");

    SimTextFiles files(folder_);
    // a exists already and b does not, so replacing and creating are both tried in place.
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        auto file = files.OpenForOutput((deep / name).string());
        ASSERT_TRUE(file.ok()) << file.error().description;
        ASSERT_TRUE(file.value()->WriteLine("new").ok());
        ASSERT_TRUE(file.value()->Close().ok());
        EXPECT_EQ(Read(deep / name), "new\r\n");
    }
    EXPECT_EQ(Entries(deep), (std::vector<std::string>{"a", "b"}));
#endif
}

TEST_F(SimTextFilesTest, EveryKindOfFileCanBeFaulted) {
    struct Kind {
        const char* what;
        TextFileOptions options;
        const char* after;  // the target after a Write fault at line two
    };
    // A report or CSV reaches its name only when Close finds no failure, so the old content stays.
    // The log goes to the file line by line: one and three are kept and only the failed line is
    // missing.
    const Kind kinds[] = {
        {"report file", kReportFile, "old\r\n"},
        {"CSV", kCsvFile, "old\r\n"},
        {"log", kLogFile, "old\r\none\r\nthree\r\n"},  // what was appended stays
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        Write(folder_ / "old.txt", "old\r\n");
        FaultPlan opening({{"Open", "File", 1, 57, "Device I/O error"}});
        SimTextFiles refusing(folder_, nullptr, &opening);
        // Uses a name that does not exist yet; the listing at the end of the round also shows that
        // the refused open did not create it.
        auto refused = refusing.OpenForOutput("new.txt", kind.options);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().number, 57);

        FaultPlan writing({{"Write", "File", 2, 61, "Disk full"}});
        SimTextFiles files(folder_, nullptr, &writing);
        auto file = files.OpenForOutput("old.txt", kind.options);
        ASSERT_TRUE(file.ok());
        EXPECT_TRUE(file.value()->WriteLine("one").ok());
        EXPECT_FALSE(file.value()->WriteLine("two").ok());
        // A failed line does not block the ones after it. The failure is kept and comes back from
        // Close, even though the last write went well.
        EXPECT_TRUE(file.value()->WriteLine("three").ok());
        const Status closed = file.value()->Close();
        ASSERT_FALSE(closed.ok());
        EXPECT_EQ(closed.error().description, "Disk full");
        EXPECT_EQ(Read(folder_ / "old.txt"), kind.after);
        EXPECT_EQ(Entries(folder_), std::vector<std::string>{"old.txt"});
    }
}

TEST_F(SimTextFilesTest, MakeFolderTakesARelativePathFromTheBase) {
    SimTextFiles files(folder_);
    const Result<std::string> made = files.MakeFolder("out/nightly");
    ASSERT_TRUE(made.ok()) << made.error().description;
    // The result is absolute and in UTF-8. u8string gives char8_t, so the bytes are copied into a
    // std::string for the comparison.
    const std::u8string expected = fs::absolute(folder_ / "out" / "nightly").u8string();
    EXPECT_EQ(made.value(), std::string(expected.begin(), expected.end()));
    EXPECT_TRUE(fs::is_directory(folder_ / "out" / "nightly"));
}

#if !defined(_WIN32)
// Links, pipes and removing a file that is open: the POSIX rules.

// The kinds of file, the window's Save writing in place too.
struct Kind {
    const char* what;
    TextFileOptions options;
    bool inPlace = false;
};
constexpr Kind kKinds[] = {
    {"saved report", kSavedReportFile},
    {"saved report in place", kSavedReportFile, true},
    {"report file", kReportFile},
    {"CSV", kCsvFile},
    {"log", kLogFile},
};

class SimTextFilesPosixTest : public SimTextFilesTest {
protected:
    // An empty function leaves the choice of temporary names to SimTextFiles. The other one gives
    // names longer than a file system takes, which forces writing in place.
    static TemporaryFileNames NamesFor(const Kind& kind) {
        if (!kind.inPlace) return {};
        return [](int) { return std::string(300, 't'); };
    }
    // symlink_status looks at the link itself, so a dangling link is still recognised. A plain
    // file or nothing at the path gives <no link>, which would show that the link had been
    // replaced or removed.
    static std::string LinkTarget(const fs::path& link) {
        std::error_code ec;
        return fs::is_symlink(fs::symlink_status(link, ec)) ? fs::read_symlink(link, ec).string() : "<no link>";
    }
};

TEST_F(SimTextFilesPosixTest, ALinkIsNeverWrittenThroughAndWhatItPointsToNeverChanges) {
    Write(folder_ / "real.txt", "precious\r\n");
    fs::create_symlink("real.txt", folder_ / "link.txt");
    fs::create_symlink("nowhere.txt", folder_ / "dangling.txt");
    fs::create_directory(folder_ / "sub");
    fs::create_directory_symlink("sub", folder_ / "folderlink");
    for (const Kind& kind : kKinds) {
        SimTextFiles files(folder_, nullptr, nullptr, NamesFor(kind));
        // The links lead to a file, to nothing and to a folder. Following them could change
        // real.txt, create nowhere.txt or put a file into sub, and the checks after the loops look
        // for each of these.
        for (const char* name : {"link.txt", "dangling.txt", "folderlink"}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + name);
            auto file = files.OpenForOutput(name, kind.options);
            ASSERT_FALSE(file.ok());
            EXPECT_EQ(file.error().number, 75);
        }
    }
    EXPECT_EQ(Read(folder_ / "real.txt"), "precious\r\n");
    EXPECT_EQ(LinkTarget(folder_ / "link.txt"), "real.txt");
    EXPECT_EQ(LinkTarget(folder_ / "dangling.txt"), "nowhere.txt");
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"dangling.txt", "folderlink", "link.txt", "real.txt", "sub"}));
    EXPECT_TRUE(fs::is_empty(folder_ / "sub"));
}

TEST_F(SimTextFilesPosixTest, ALinkPutAtTheNameWhileTheLinesAreWrittenIsNotReplaced) {
    Write(folder_ / "real.txt", "precious\r\n");
    for (const Kind& kind : kKinds) {
        if (kind.options.mode == TextFileMode::Append) continue;  // written as it goes, never put in place
        SCOPED_TRACE(kind.what);
        Write(folder_ / "report.txt", "old\r\n");
        SimTextFiles files(folder_, nullptr, nullptr, NamesFor(kind));
        auto file = files.OpenForOutput("report.txt", kind.options);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file.value()->WriteLine("new").ok());
        // The swap comes after the open has succeeded, so a check made only on opening would miss
        // it; Close has to look at the name again.
        fs::remove(folder_ / "report.txt");
        fs::create_symlink("real.txt", folder_ / "report.txt");
        const Status closed = file.value()->Close();
        ASSERT_FALSE(closed.ok());
        EXPECT_EQ(closed.error().number, 75);
        EXPECT_EQ(Read(folder_ / "real.txt"), "precious\r\n");
        EXPECT_EQ(LinkTarget(folder_ / "report.txt"), "real.txt");
        EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"real.txt", "report.txt"}));
        // Without this the next round's Write would follow the link and overwrite real.txt.
        fs::remove(folder_ / "report.txt");
    }
}

TEST_F(SimTextFilesPosixTest, APipeOrDeviceIsRefusedWithoutWaitingForAReader) {
    // Nobody reads from this pipe, so an open that blocks until a reader comes would hang the
    // test. Coming back with an error at all is part of what is checked.
    ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0666), 0);
    SimTextFiles files(folder_);
    for (const Kind& kind : kKinds) {
        for (const char* path : {"pipe", "/dev/null"}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + path);
            auto file = files.OpenForOutput(path, kind.options);
            ASSERT_FALSE(file.ok());
            EXPECT_EQ(file.error().number, 75);
        }
    }
}

TEST_F(SimTextFilesPosixTest, AStopRemovesTheTemporaryFilesOfFilesStillOpen) {
    // As the sweep's CSV is while its computers are inventoried.
    SimTextFiles files(folder_);
    auto csv = files.OpenForOutput("summary.csv", kCsvFile);
    auto report = files.OpenForOutput("A.TXT", kReportFile);
    ASSERT_TRUE(csv.ok() && report.ok());
    // Neither target gets its name before Close, so the two entries are the temporary files.
    ASSERT_EQ(Entries(folder_).size(), 2u);
    // Both files are still open here. POSIX lets the name of an open file be removed, so the
    // folder is empty at once and not only after the files are closed.
    files.RemoveTemporaryFiles();
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace quorvel::sim
