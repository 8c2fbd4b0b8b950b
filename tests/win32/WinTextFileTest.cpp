// The file layer on the real file system (under Wine): exact bytes, a failed
// save never harms the file that was there, and the paths Windows has and
// POSIX lacks (UNC, \\?\ and device paths, relative paths by the current
// folder).
//
// Under Wine a Unix symbolic link looks like a plain file to Win32
// (attributes 0x20, no reparse tag) and CreateSymbolicLinkW makes nothing, so
// the refusal of links cannot be seen here: it is tested natively, on the
// substitute's layer (tests/sim/SimTextFilesTest.cpp), which keeps the same
// rule.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/WinUi.h"
#include "tests/win32/Win32TestFiles.h"

namespace quorvel::win32 {
namespace {

using testfiles::Exists;
using testfiles::FolderEntries;
using testfiles::ReadBytes;
using testfiles::ScratchFolder;
using testfiles::WriteBytes;

// Drives the text file layer against real files in a scratch folder and checks the outcome with
// separate helpers that read raw bytes and list the folder. A test gets the layer from
// CreateTextFiles, opens a path with OpenForOutput, adds text with WriteLine and commits with
// Close; until that Close succeeds the target must keep its old bytes. Folder listings show
// whether a temporary file or a stray folder was left behind. Failures are compared by error
// number, description or source. Later tests turn to MakeFolder and to paths that name a share, a
// device or a place below the current folder.
struct BytesCase {
    const char* name;
    // UTF-8 text without line ends; WriteLine adds those.
    std::vector<std::string> lines;
    // The whole file as expected on disk. Each line, the last one too, ends in CR LF, so no lines
    // at all means zero bytes, not a lone line end.
    std::string bytes;
};

class TextFileBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(TextFileBytes, AreTheLinesEachEndedByCrLfInTheAnsiCodePage) {
    ScratchFolder dir;
    const std::string path = dir.Path("report.txt");
    auto files = CreateTextFiles();
    auto file = files->OpenForOutput(path);
    ASSERT_TRUE(file.ok()) << file.error().description;
    for (const std::string& line : GetParam().lines) ASSERT_TRUE(file.value()->WriteLine(line).ok());
    ASSERT_TRUE(file.value()->Close().ok());
    EXPECT_EQ(ReadBytes(path), GetParam().bytes);
    // Comparing the whole listing, not just the one file, shows that nothing else remains in the
    // folder after Close.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"report.txt"});
}

// The Cp1252Letters row turns UTF-8 C3 A9 into the single byte E9 and E2 82 AC into 80, so it
// needs 1252 as the ANSI code page. In the last row the second character takes two UTF-16 units,
// yet must give one question mark, not two. The name field becomes part of the test's name, so it
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFileBytes,
    ::testing::Values(
        BytesCase{"Empty", {}, ""},
        BytesCase{"OneLine", {"Platform ID: NT Platform"}, "Platform ID: NT Platform\r\n"},
        BytesCase{"EmptyLines", {"", ": "}, "\r\n: \r\n"},
        BytesCase{"LeadingTabKept", {"\tFree Space: 1.00 Megs"}, "\tFree Space: 1.00 Megs\r\n"},
        BytesCase{"Cp1252Letters", {"Caf\xC3\xA9 \xE2\x82\xAC"}, "Caf\xE9 \x80\r\n"},
        BytesCase{"Unrepresentable", {"\xE4\xB8\xAD|\xF0\x9F\x98\x80"}, "?|?\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The old content (28 bytes) is longer than the new (5 bytes), so a save that wrote over the old
// bytes without cutting the file would leave a tail and fail the last comparison.
TEST(TextFile, ReplacesTheOldFileOnlyAtClose) {
    ScratchFolder dir;
    const std::string path = dir.Path("report.txt");
    WriteBytes(path, "old content that is longer\r\n");
    auto files = CreateTextFiles();
    auto file = files->OpenForOutput(path);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value()->WriteLine("new").ok());
    // Read while the output is still open: the written line must not have reached the target, and
    // the target must still be open to readers.
    EXPECT_EQ(ReadBytes(path), "old content that is longer\r\n");
    ASSERT_TRUE(file.value()->Close().ok());
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"report.txt"});
}

TEST(TextFile, DroppedWithoutCloseLeavesTheOldFileAndNoTemporaryFile) {
    ScratchFolder dir;
    const std::string path = dir.Path("report.txt");
    WriteBytes(path, "old\r\n");
    {
        // The inner block ends the life of the file object and then of the layer, without a Close.
        // The checks must come after the block, because the clean-up they look for happens on
        // destruction.
        auto files = CreateTextFiles();
        auto file = files->OpenForOutput(path);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file.value()->WriteLine("new").ok());
    }
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"report.txt"});

    // Nothing there before: nothing there after.
    const std::string fresh = dir.Path("fresh.txt");
    {
        auto files = CreateTextFiles();
        auto file = files->OpenForOutput(fresh);
        ASSERT_TRUE(file.ok());
    }
    // Opening a new path and dropping it must not leave even an empty file under that name.
    EXPECT_FALSE(Exists(fresh));
}

TEST(TextFile, OpenFailuresAreVbFileErrorsAndTouchNothing) {
    ScratchFolder dir;
    const std::string readOnly = dir.Path("readonly.txt");
    WriteBytes(readOnly, "keep\r\n");
    ASSERT_TRUE(SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string folder = dir.Path("folder");
    ASSERT_TRUE(CreateDirectoryW(Widen(folder).c_str(), nullptr));

    struct Case {
        std::string path;
        int number;
        const char* description;
    };
    // Only a missing parent folder gives 76. A read-only file, an existing folder and a folder
    // path with a trailing backslash exist but cannot be written as a file, and give 75.
    const Case cases[] = {
        {dir.Path("missing\\report.txt"), 76, "Path not found"},
        {readOnly, 75, "Path/File access error"},
        {folder, 75, "Path/File access error"},
        {dir.Path("folder\\"), 75, "Path/File access error"},
    };
    auto files = CreateTextFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto file = files->OpenForOutput(c.path);
        // The failure must come from OpenForOutput itself, before a line is written, and not first
        // at Close.
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.error().number, c.number);
        EXPECT_EQ(file.error().description, c.description);
        EXPECT_EQ(file.error().source, "Quorvel");
    }
    EXPECT_EQ(ReadBytes(readOnly), "keep\r\n");
    // The listing holds just the two entries made above, so no failed open left a temporary file
    // or made the folder "missing".
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"folder", "readonly.txt"}));
    // Windows refuses to delete a read-only file, so the attribute is cleared before the scratch
    // folder is cleaned up.
    SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(TextFile, ATargetInUseIsPermissionDenied) {
    ScratchFolder dir;
    const std::string path = dir.Path("report.txt");
    WriteBytes(path, "old\r\n");
    // Share mode 0 shuts out other opens of the file while this handle lives, which is how a
    // program using the file exclusively looks to the layer.
    FileHandle held(CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    auto files = CreateTextFiles();
    auto file = files->OpenForOutput(path);
    // Released before the assertions: ReadBytes below could not open the file otherwise. The
    // result of the open is already stored, so this does not change it.
    held.Reset();
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().number, 70);
    EXPECT_EQ(file.error().description, "Permission denied");
    EXPECT_EQ(ReadBytes(path), "old\r\n");
}

// Both obstacles appear after a successful open, so the check made at open time cannot catch them
// and Close itself has to report the failure.
TEST(TextFile, ACloseThatCannotReplaceTheTargetFailsAndKeepsTheOldFile) {
    // The target turns read-only, or another program holds it open, while the
    // report is being written.
    enum class Obstacle { ReadOnly, HeldOpen };
    for (Obstacle obstacle : {Obstacle::ReadOnly, Obstacle::HeldOpen}) {
        SCOPED_TRACE(obstacle == Obstacle::ReadOnly ? "read-only" : "held open");
        ScratchFolder dir;
        const std::string path = dir.Path("report.txt");
        const std::wstring wide = Widen(path);
        WriteBytes(path, "old\r\n");
        auto files = CreateTextFiles();
        auto file = files->OpenForOutput(path);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file.value()->WriteLine("new").ok());
        // Stays empty in the read-only round; only the other round puts a handle in it.
        FileHandle held;
        if (obstacle == Obstacle::ReadOnly) {
            ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            held.Reset(CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held.valid());
        }
        // The status is stored first and asserted only after both obstacles are gone, since a
        // failed ASSERT returns at once and would leave the file read-only or held.
        const Status closed = file.value()->Close();
        held.Reset();
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_FALSE(closed.ok());
        EXPECT_EQ(closed.error().source, "Quorvel");
        EXPECT_EQ(ReadBytes(path), "old\r\n");
        // The failed Close must also remove its temporary file, or a second entry would be listed
        // here.
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"report.txt"});
        // A second Close has no file left to close.
        EXPECT_FALSE(file.value()->Close().ok());
    }
}

TEST(TextFile, ARelativePathIsSavedOverTheFileItNames) {
    // ReplaceFileW refuses relative paths under Wine.
    ScratchFolder dir;
    WriteBytes(dir.Path("report.txt"), "old\r\n");
    wchar_t before[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(Widen(dir.path()).c_str()));
    auto files = CreateTextFiles();
    auto file = files->OpenForOutput("report.txt");
    // No assertion runs while the current folder is changed: a failed ASSERT would return and
    // leave the whole process, and the tests after this one, in the scratch folder. The outcomes
    // are kept and checked after the old folder is restored.
    const bool opened = file.ok();
    // The default Status only fills the place when the open failed; the assertion on opened stops
    // the test before it is looked at.
    const Status closed = opened ? file.value()->Close() : Status{};
    SetCurrentDirectoryW(before);
    ASSERT_TRUE(opened) << file.error().description;
    ASSERT_TRUE(closed.ok()) << closed.error().number << " " << closed.error().description;
    // No line was written, so a successful save replaces "old\r\n" with an empty file.
    EXPECT_EQ(ReadBytes(dir.Path("report.txt")), "");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"report.txt"});
}

TEST(TextFile, ADeviceNameIsNoReportFile) {
    ScratchFolder dir;
    auto files = CreateTextFiles();
    for (const char* name : {"CON", "nul", "COM1", "\\\\.\\PIPE\\quorvel"}) {
        SCOPED_TRACE(name);
        // Plain names are put inside the scratch folder, since a reserved name stays a device even
        // behind a folder path. The pipe path begins with a backslash and is used as it stands.
        const std::string path = name[0] == '\\' ? std::string(name) : dir.Path(name);
        auto file = files->OpenForOutput(path);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.error().number, 52);
        EXPECT_EQ(file.error().description, "Bad file name or number");
    }
    // An empty listing shows that no ordinary file called CON, nul or COM1 was made either.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{});
}

// A share \\SERVER\SHARE as Wine serves one: the folder
// dosdevices\unc\SERVER\SHARE of the test's prefix (under build/), made here
// and removed again. Skipped where no WINEPREFIX is known.
class UncShare {
public:
    // Builds the share folder by folder, because CreateDirectoryW makes one level per call. On an
    // early return ok_ stays false and serverFolder_ empty, so the destructor has nothing to
    // remove.
    UncShare() {
        wchar_t prefix[MAX_PATH] = {};
        const DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
        // Zero means the variable is unset or empty; a count of MAX_PATH or more means the value
        // did not fit the buffer.
        if (n == 0 || n >= MAX_PATH) return;
        std::wstring unc = L"Z:" + std::wstring(prefix) + L"/dosdevices/unc";
        std::replace(unc.begin(), unc.end(), L'/', L'\\');
        // The process id keeps test runs going on at the same time from using, and removing, each
        // other's server folder.
        server_ = "QVSERVER" + std::to_string(GetCurrentProcessId());
        serverFolder_ = unc + L"\\" + Widen(server_);
        CreateDirectoryW(unc.c_str(), nullptr);
        CreateDirectoryW(serverFolder_.c_str(), nullptr);
        // Only this last call decides: the two before it may fail just because their folder
        // already exists, and if one fails for another reason this one fails too.
        ok_ = CreateDirectoryW((serverFolder_ + L"\\SHARE").c_str(), nullptr) != FALSE;
    }
    // Removes the server's folder with all below it, even if making the share failed halfway. The
    // unc folder above it stays.
    ~UncShare() {
        if (!serverFolder_.empty()) testfiles::RemoveTree(serverFolder_);
    }
    UncShare(const UncShare&) = delete;
    UncShare& operator=(const UncShare&) = delete;

    bool ok() const { return ok_; }
    const std::string& server() const { return server_; }
    // The path as the program is given it, and the same place in the prefix.
    std::string Unc(const std::string& rest) const { return "\\\\" + server_ + "\\SHARE\\" + rest; }
    // Goes by the drive path, so the checks do not depend on the UNC handling they are meant to
    // prove.
    std::string Local(const std::string& rest) const { return Narrow(serverFolder_) + "\\SHARE\\" + rest; }

private:
    std::string server_;
    // Non-empty from the moment a name was chosen, which tells the destructor there may be
    // something to remove.
    std::wstring serverFolder_;
    bool ok_ = false;
};

TEST(TextFile, AUncFolderIsMadeOnItsShareAndTheReportsGoThere) {
    UncShare share;
    if (!share.ok()) GTEST_SKIP() << "no Wine prefix to serve a share from";
    auto files = CreateTextFiles();
    // Neither "reports" nor "nightly" exists yet, so one call must make both levels.
    const Result<std::string> made = files->MakeFolder(share.Unc("reports\\nightly"));
    ASSERT_TRUE(made.ok()) << made.error().description;
    EXPECT_EQ(made.value(), share.Unc("reports\\nightly"));
    EXPECT_TRUE(Exists(share.Local("reports\\nightly")));

    auto file = files->OpenForOutput(made.value() + "\\FILES.TXT", kReportFile);
    ASSERT_TRUE(file.ok()) << file.error().description;
    ASSERT_TRUE(file.value()->WriteLine("Platform ID: NT Platform").ok());
    ASSERT_TRUE(file.value()->Close().ok());
    EXPECT_EQ(ReadBytes(share.Local("reports\\nightly\\FILES.TXT")), "Platform ID: NT Platform\r\n");
    EXPECT_EQ(FolderEntries(share.Local("reports\\nightly")), std::vector<std::string>{"FILES.TXT"});

    // Nothing on a local drive by the server's name (where a drive-relative
    // reading of the path would have put it).
    for (const char* drive : {"C:\\", "Z:\\"}) EXPECT_FALSE(Exists(drive + share.server())) << drive;

    // A share that is not there is a path not found, and nothing is made.
    const std::string missing = "\\\\" + share.server() + "\\NOSHARE\\reports";
    const Result<std::string> refused = files->MakeFolder(missing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().number, 76);
    EXPECT_EQ(refused.error().description, "Path not found");
}

TEST(TextFile, MakeFolderTakesLongPathsAsTheyAreRefusesDevicesAndReadsRelativePathsFromTheCurrentFolder) {
    ScratchFolder dir;
    auto files = CreateTextFiles();
    const std::string longForm = "\\\\?\\" + dir.Path("long\\form");
    const Result<std::string> made = files->MakeFolder(longForm);
    ASSERT_TRUE(made.ok()) << made.error().description;
    EXPECT_EQ(made.value(), longForm);
    EXPECT_TRUE(Exists(dir.Path("long\\form")));

    wchar_t before[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(Widen(dir.path()).c_str()));
    const Result<std::string> relative = files->MakeFolder("out\\site");
    // A device is no folder: nothing is made for it here (not a folder "pipe").
    const char* const devices[] = {"\\\\.\\pipe\\quorvel", "\\\\.\\C:\\quorvel-device", "CON", "lpt1.txt"};
    // Results are gathered while the scratch folder is current, so that a folder made by mistake
    // for "CON" or "lpt1.txt" would land in it and show in the listing below. The assertions wait
    // until the old current folder is back.
    std::vector<Result<std::string>> refused;
    for (const char* device : devices) refused.push_back(files->MakeFolder(device));
    SetCurrentDirectoryW(before);

    ASSERT_TRUE(relative.ok()) << relative.error().description;
    // The relative path comes back as a full one, so it still names the same folder after the
    // current folder changes.
    EXPECT_EQ(relative.value(), dir.Path("out\\site"));
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(devices[i]);
        ASSERT_FALSE(refused[i].ok());
        EXPECT_EQ(refused[i].error().number, 52);
        EXPECT_EQ(refused[i].error().description, "Bad file name or number");
    }
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"long", "out"}));
    EXPECT_FALSE(Exists("C:\\quorvel-device"));
}

}  // namespace
}  // namespace quorvel::win32
