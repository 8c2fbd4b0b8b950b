// The report file layer on the real file system (under Wine): exact bytes,
// and a failed save never harms the file that was there.
#include <windows.h>

#include <gtest/gtest.h>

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

struct BytesCase {
    const char* name;
    std::vector<std::string> lines;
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
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"report.txt"});
}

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

TEST(TextFile, ReplacesTheOldFileOnlyAtClose) {
    ScratchFolder dir;
    const std::string path = dir.Path("report.txt");
    WriteBytes(path, "old content that is longer\r\n");
    auto files = CreateTextFiles();
    auto file = files->OpenForOutput(path);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value()->WriteLine("new").ok());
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
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.error().number, c.number);
        EXPECT_EQ(file.error().description, c.description);
        EXPECT_EQ(file.error().source, "Quorvel");
    }
    EXPECT_EQ(ReadBytes(readOnly), "keep\r\n");
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"folder", "readonly.txt"}));
    SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(TextFile, ATargetInUseIsPermissionDenied) {
    ScratchFolder dir;
    const std::string path = dir.Path("report.txt");
    WriteBytes(path, "old\r\n");
    FileHandle held(CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    auto files = CreateTextFiles();
    auto file = files->OpenForOutput(path);
    held.Reset();
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().number, 70);
    EXPECT_EQ(file.error().description, "Permission denied");
    EXPECT_EQ(ReadBytes(path), "old\r\n");
}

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
        FileHandle held;
        if (obstacle == Obstacle::ReadOnly) {
            ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            held.Reset(CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held.valid());
        }
        const Status closed = file.value()->Close();
        held.Reset();
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_FALSE(closed.ok());
        EXPECT_EQ(closed.error().source, "Quorvel");
        EXPECT_EQ(ReadBytes(path), "old\r\n");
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
    const bool opened = file.ok();
    const Status closed = opened ? file.value()->Close() : Status{};
    SetCurrentDirectoryW(before);
    ASSERT_TRUE(opened) << file.error().description;
    ASSERT_TRUE(closed.ok()) << closed.error().number << " " << closed.error().description;
    EXPECT_EQ(ReadBytes(dir.Path("report.txt")), "");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"report.txt"});
}

TEST(TextFile, ADeviceNameIsNoReportFile) {
    ScratchFolder dir;
    auto files = CreateTextFiles();
    for (const char* name : {"CON", "nul", "COM1", "\\\\.\\PIPE\\quorvel"}) {
        SCOPED_TRACE(name);
        const std::string path = name[0] == '\\' ? std::string(name) : dir.Path(name);
        auto file = files->OpenForOutput(path);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.error().number, 52);
        EXPECT_EQ(file.error().description, "Bad file name or number");
    }
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvel::win32
