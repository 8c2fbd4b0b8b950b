// The report file contract against the substitute's file layer, on the real
// file system of this machine.
#include "tests/platform/TextFileContract.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sim/SimTextFiles.h"

namespace quorvel::contract {
namespace {

namespace fs = std::filesystem;

// A path built from plain chars is read in the platform's narrow encoding, which on Windows need
// not be UTF-8. Going through char8_t fixes the encoding, so names beyond ASCII mean the same
// everywhere.
fs::path U8(std::string_view s) { return fs::path(std::u8string(s.begin(), s.end())); }

// What the shared contract tests need from a file layer: the files under test, and direct access
// to the disk to set up and check results without going through that layer. Each object owns one
// temporary folder for its lifetime.
class SimTextFileEnv {
public:
    SimTextFileEnv() {
        // The counter keeps environments of one process apart even when the clock gives the same
        // stamp twice; the stamp makes a clash between runs unlikely.
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = fs::temp_directory_path() /
                  ("quorvel-files-" + std::to_string(stamp) + "-" + std::to_string(++counter));
        fs::create_directories(folder_);
    }
    ~SimTextFileEnv() {
        // Permissions come first, since a test may leave a file read-only and Windows refuses to
        // delete such files. The calls given ec report errors there instead of throwing out of the
        // destructor.
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(folder_, ec)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(folder_, ec);
    }
    // A copy would delete the same folder a second time, perhaps while the other object still uses
    // it.
    SimTextFileEnv(const SimTextFileEnv&) = delete;
    SimTextFileEnv& operator=(const SimTextFileEnv&) = delete;

    std::unique_ptr<ITextFiles> Files(TemporaryFileNames names = {}) {
        return std::make_unique<sim::SimTextFiles>(folder_, nullptr, nullptr, std::move(names));
    }
    std::string Path(std::string_view relative) const {
        // make_preferred turns slashes into the platform's separator, so on Windows the text has
        // backslashes throughout.
        const std::u8string u8 = (folder_ / U8(relative)).make_preferred().u8string();
        return std::string(u8.begin(), u8.end());
    }
    std::string Read(std::string_view relative) const {
        std::ifstream in(folder_ / U8(relative), std::ios::binary);
        // A marker keeps a file that cannot be opened apart from an empty one, which reads as "".
        if (!in) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(std::string_view relative, std::string_view bytes) const {
        // Binary mode keeps line ends as given; text mode on Windows would write \n as \r\n.
        std::ofstream out(folder_ / U8(relative), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void MakeFolder(std::string_view relative) const { fs::create_directory(folder_ / U8(relative)); }
    void SetReadOnly(std::string_view relative, bool readOnly) const {
        using fs::perms;
        // No option is passed, so the set replaces the old permissions entirely. Making a file
        // writable again gives write access to the owner only.
        fs::permissions(folder_ / U8(relative),
                        readOnly ? perms::owner_read | perms::group_read | perms::others_read
                                 : perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::u8string u8 = entry.path().filename().u8string();
            names.emplace_back(u8.begin(), u8.end());
        }
        // Directory order is unspecified, so the names are sorted to compare with a fixed list.
        // Only direct entries count, subfolders included.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path folder_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, TextFileContract, SimTextFileEnv);

}  // namespace
}  // namespace quorvel::contract
