/*
 * Converts between UTF-8 names and filesystem paths, and replaces files only once their new
 * content is whole. WriteReport leaves the switch to the file layer's Close, while WriteWholeFile
 * writes a temporary file itself and renames it. WriteReport passes on the file layer's errors;
 * the other functions make theirs from std::error_code.
 */
#include "sweep/ReportFiles.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#include "platform/Errors.h"

namespace quorvel::sweep {
namespace {

namespace fs = std::filesystem;

// The char8_t copy makes fs::path read the bytes as UTF-8; a plain char string would be taken in
// the system's narrow encoding.
fs::path PathOf(std::string_view utf8) {
    std::u8string u8;
    u8.reserve(utf8.size());
    for (const char c : utf8) u8.push_back(static_cast<char8_t>(c));
    return fs::path(u8);
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

Error FileError(const std::error_code& ec) { return Error{ec.value(), ec.message(), kSourceProgram}; }

}  // namespace

Status WriteReport(ITextFiles& files, const std::string& path, const report::ComputerReport& report) {
    Result<std::unique_ptr<ITextFile>> file = files.OpenForOutput(path);
    if (!file) return file.error();
    std::optional<Error> failed;
    for (const std::string& line : report::LinesOf(report)) {
        // After a failure the remaining lines are still tried, but only the first error is kept.
        if (Status s = file.value()->WriteLine(line); !s && !failed) failed = s.error();
    }
    if (failed) return *failed;  // dropped without Close: the old file stays
    return file.value()->Close();
}

std::string PathIn(const std::string& dir, const std::string& name) { return Utf8Of(PathOf(dir) / PathOf(name)); }

Status WriteWholeFile(const std::string& target, const std::function<void(std::ostream&)>& write) {
    const fs::path path = PathOf(target);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return FileError(std::make_error_code(std::errc::is_a_directory));
    std::random_device random;
    fs::path temp;
    std::ofstream out;
    for (int attempt = 0; attempt < 16 && !out.is_open(); ++attempt) {
        // The target's full name with a random number added, such as a.csv.4711.tmp, so that the
        // rename stays within one folder. A name already taken costs one of the 16 attempts.
        temp = path;
        temp += PathOf("." + std::to_string(random() % 1000000) + ".tmp");
        if (fs::exists(temp, ec)) continue;
        out.open(temp, std::ios::binary | std::ios::trunc);
    }
    if (!out.is_open()) return FileError(std::make_error_code(std::errc::permission_denied));
    write(out);
    // Closing flushes the last buffered bytes and can itself fail, so the stream is tested only
    // after it.
    out.close();
    if (!out) {
        fs::remove(temp, ec);
        return FileError(std::make_error_code(std::errc::no_space_on_device));
    }
    fs::rename(temp, path, ec);
    if (ec) {
        // A second code, so that the removal does not overwrite the rename's error.
        std::error_code removed;
        fs::remove(temp, removed);
        return FileError(ec);
    }
    return {};
}

Result<std::string> MakeOutputFolder(const std::string& dir) {
    std::error_code ec;
    fs::path path = fs::absolute(PathOf(dir), ec);
    if (ec) return FileError(ec);
    if (!fs::is_directory(path, ec)) {
        fs::create_directories(path, ec);
        if (ec) return FileError(ec);
        if (!fs::is_directory(path, ec)) return FileError(std::make_error_code(std::errc::not_a_directory));
    }
    return Utf8Of(path);
}

std::string Describe(const Error& error) {
    return error.description.empty() ? "error " + std::to_string(error.number) : error.description;
}

}  // namespace quorvel::sweep
