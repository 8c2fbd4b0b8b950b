/*
 * Drives the form's save command against a simulated dialog and file layer. A test puts server
 * rows and faults in place, loads the form, sets the report lines, queues the dialog's answer and
 * clicks Save. It then checks three results: the transcript of dialog and file steps, the messages
 * shown, and the names and bytes left in the folder.
 */
#include "tests/ui/FormFixture.h"

namespace quorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Start of the recorded message for a failed save; tests append the error text, number and source,
// separated by CR LF.
constexpr const char* kSaveBox = "48 Error with File Save|";

class SaveTest : public FormTest {
protected:
    // The answer has to be queued first, because the dialog runs to its end inside the click. With
    // nothing queued, the click counts as a cancel.
    void Save(SaveAnswer answer) {
        dialog().Queue(std::move(answer));
        form().cmdSave_Click();
    }
};

TEST_F(SaveTest, WritesTheDialogSettingsInOrderThenShowsIt) {
    Load();
    Select(0);
    // Drops the lines logged by loading and selecting, so the exact match below covers the save
    // alone.
    transcript.clear();
    form().cmdSave_Click();  // no answer: the user cancels
    // The transcript doubles backslashes and puts one before a bar, so the proposed name here is
    // really C:\[Local Computer].TXT.
    EXPECT_THAT(transcript.lines(),
                ElementsAre("dialog CancelError True", "dialog DefaultExt TXT",
                            "dialog DialogTitle Save Computer Information",
                            "dialog FileName C:\\\\[Local Computer].TXT", "dialog Filter Text (*.txt)\\|*.txt",
                            "dialog FilterIndex 1", "dialog Flags 2656258", "dialog InitDir C:\\\\",
                            "dialog show"));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(FolderContents(), IsEmpty());
}

TEST_F(SaveTest, ProposedNameIsTheTrimmedEntryWithUnsafeCharactersReplaced) {
    // Entry 0 is the local computer, so these are entries 1 to 3. The second name holds nine
    // unsafe characters, and each becomes its own underscore.
    net.servers = {Server("  FILES  ", ""), Server("a/b\\c:d*e?f\"g<h>i|j", ""), Server("Zoë", "")};
    struct Case {
        int select;
        std::string proposed;
    };
    const Case cases[] = {{-1, "C:\\.TXT"},
                          {0, "C:\\[Local Computer].TXT"},
                          {1, "C:\\FILES.TXT"},
                          {2, "C:\\a_b_c_d_e_f_g_h_i_j.TXT"},
                          {3, "C:\\Zoë.TXT"}};
    Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        // The form is loaded once and a selection carries over, so the case with nothing selected
        // works only as the first row.
        if (c.select >= 0) Select(c.select);
        transcript.clear();
        form().cmdSave_Click();
        EXPECT_THAT(Lines("dialog FileName"), ElementsAre("dialog FileName " + sim::Transcript::Escape(c.proposed)));
    }
}

TEST_F(SaveTest, WritesEveryLineInTheCodePageWithCrLf) {
    Load();
    // The bytes C3 A9 become the single byte E9 and the euro sign becomes 80, while the last
    // character has no place in the code page and becomes a question mark. The trailing space of
    // the last line is kept.
    SetReport({"Platform ID: NT Platform", "\tDrive: C:", "Caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5", ": "});
    Save(SaveAnswer::Chosen("report.txt"));
    EXPECT_EQ(Bytes(File("report.txt")),
              "Platform ID: NT Platform\r\n\tDrive: C:\r\nCaf\xE9 \x80 ?\r\n: \r\n");
    EXPECT_THAT(Lines("file"), ElementsAre("file open report.txt", "file close"));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(FolderContents(), ElementsAre("report.txt"));
}

TEST_F(SaveTest, EmptyReportTruncatesAnExistingFileToNothing) {
    Load();
    Write(File("old.txt"), "previous content\r\n");
    Save(SaveAnswer::Chosen("old.txt"));
    EXPECT_EQ(Bytes(File("old.txt")), "");
    EXPECT_THAT(FolderContents(), ElementsAre("old.txt"));
}

TEST_F(SaveTest, NameWithoutExtensionGetsTheDefaultOne) {
    Load();
    SetReport({"x"});
    Save(SaveAnswer::Chosen("report"));
    EXPECT_THAT(Lines("file open"), ElementsAre("file open report.TXT"));
    EXPECT_EQ(Bytes(File("report.TXT")), "x\r\n");
}

TEST_F(SaveTest, CancelEndsSilently) {
    Load();
    SetReport({"x"});
    // An empty report would still create a file, so the empty folder is due to the cancel.
    Save(SaveAnswer::Cancelled());
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(Lines("file"), IsEmpty());
    EXPECT_THAT(FolderContents(), IsEmpty());
}

TEST_F(SaveTest, DialogErrorShowsTheWarningBoxAndWritesNothing) {
    Load();
    SetReport({"x"});
    // The box shows a negative number as signed decimal, and the dialog's own source instead of
    // the Quorvel used for file failures.
    Save(SaveAnswer::Failed(Error{-2147024809, "Invalid argument", "CommonDialog"}));
    EXPECT_THAT(Messages(), ElementsAre(std::string(kSaveBox) +
                                        "Error: Invalid argument\r\nError Number: -2147024809\r\n"
                                        "Error Source: CommonDialog"));
    EXPECT_THAT(Lines("file"), IsEmpty());
}

TEST_F(SaveTest, FailingShowSaveKeepsTheUsersAnswerForTheNextSave) {
    // The fault hits the first call only and leaves the queued answer untaken, so the second
    // click, with nothing new queued, writes kept.txt.
    faultList = {{"ShowSave", "CommonDialog1", 1, 20476, "Buffer too small"}};
    Load();
    SetReport({"x"});
    Save(SaveAnswer::Chosen("kept.txt"));
    EXPECT_THAT(Messages(), ElementsAre(std::string(kSaveBox) +
                                        "Error: Buffer too small\r\nError Number: 20476\r\nError Source: CommonDialog"));
    EXPECT_EQ(dialog().queued(), 1u);
    form().cmdSave_Click();
    EXPECT_EQ(Bytes(File("kept.txt")), "x\r\n");
}

// A failed save is shown, and the file that was there stays as it was.
TEST_F(SaveTest, FileFailuresShowTheBoxAndKeepTheOldFile) {
    struct Case {
        SimFault fault;
        std::vector<std::string> fileLines;
    };
    // A failed open is not followed by a close, but a failed write is.
    const Case cases[] = {
        {{"Open", "File", 1, 70, "Permission denied"}, {"file open old.txt"}},
        {{"Write", "File", 2, 61, "Disk full"}, {"file open old.txt", "file close"}},
        {{"Close", "File", 1, 75, "Path/File access error"}, {"file open old.txt", "file close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.op);
        // Call counts start afresh for each case: the Close fault is set for call 1 although the
        // case before has already closed a file.
        faultList = {c.fault};
        Load();
        Write(File("old.txt"), "previous\r\n");
        SetReport({"one", "two", "three"});
        Save(SaveAnswer::Chosen("old.txt"));
        EXPECT_THAT(Messages(), ElementsAre(std::string(kSaveBox) + "Error: " + c.fault.description +
                                            "\r\nError Number: " + std::to_string(c.fault.number) +
                                            "\r\nError Source: Quorvel"));
        EXPECT_THAT(Lines("file"), ::testing::ElementsAreArray(c.fileLines));
        EXPECT_EQ(Bytes(File("old.txt")), "previous\r\n");
        // The exact listing also shows that no second, half-written file is left beside the old
        // one.
        EXPECT_THAT(FolderContents(), ElementsAre("old.txt"));
    }
}

TEST_F(SaveTest, MissingFolderIsPathNotFound) {
    Load();
    SetReport({"x"});
    // No fault is set here; the error comes from the folder not being there.
    Save(SaveAnswer::Chosen("no-such-folder/report.txt"));
    EXPECT_THAT(Messages(), ElementsAre(std::string(kSaveBox) +
                                        "Error: Path not found\r\nError Number: 76\r\nError Source: Quorvel"));
    EXPECT_THAT(FolderContents(), IsEmpty());
}

TEST_F(SaveTest, AllLinesAreTriedAfterAFailedWriteAndTheFirstFailureIsShown) {
    // Writes 1 and 3 fail and write 2 goes through, yet only error 61 is shown and no file
    // remains.
    faultList = {{"Write", "File", 1, 61, "Disk full"}, {"Write", "File", 3, 57, "Device I/O error"}};
    Load();
    SetReport({"one", "two", "three"});
    Save(SaveAnswer::Chosen("new.txt"));
    EXPECT_THAT(Messages(), ElementsAre(std::string(kSaveBox) +
                                        "Error: Disk full\r\nError Number: 61\r\nError Source: Quorvel"));
    EXPECT_EQ(faults().Count("Write", "File"), 3u);
    EXPECT_EQ(faults().Count("Close", "File"), 1u);
    EXPECT_THAT(FolderContents(), IsEmpty());
}

}  // namespace
}  // namespace quorvel::test
