// What the substitute's file layer does beyond the shared contract: the fault
// plan's file operations, the permissions a replaced file keeps, and a
// folder so deep that only the target's own name still fits.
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

#include "platform/sim/SimTextFiles.h"

namespace quorvel::sim {
namespace {

namespace fs = std::filesystem;

class SimTextFilesTest : public ::testing::Test {
protected:
    SimTextFilesTest() {
        static std::atomic<int> counter{0};
        folder_ = fs::temp_directory_path() /
                  ("quorvel-simfiles-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                   "-" + std::to_string(++counter));
        fs::create_directories(folder_);
    }
    ~SimTextFilesTest() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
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
            if (c.inPlace) names = [](int) { return std::string(300, 't'); };
            SimTextFiles files(folder_, nullptr, &faults, names);
            auto file = files.OpenForOutput(name);
            if (std::string_view(c.op) == "Open") {
                ASSERT_FALSE(file.ok());
                EXPECT_EQ(file.error().number, 57);
            } else {
                ASSERT_TRUE(file.ok());
                static_cast<void>(file.value()->WriteLine("one"));
                static_cast<void>(file.value()->WriteLine("two"));
                // The first failure is the one Close reports.
                const Status closed = file.value()->Close();
                ASSERT_FALSE(closed.ok());
                EXPECT_EQ(closed.error().number, 57);
                EXPECT_EQ(closed.error().description, "Device I/O error");
            }
            EXPECT_EQ(Read(folder_ / "old.txt"), "old\r\n");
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

}  // namespace
}  // namespace quorvel::sim
