/*
 * Turns a UTF-8 path into a platform path and reads a file whole into memory. ReadWholeFile checks
 * type and size first, opens only then, and confirms at the end that exactly the size seen was
 * there; each refusal comes back as an Error from Unreadable.
 */
#include "platform/WholeFile.h"

#include <fstream>
#include <system_error>

namespace quorvel {
namespace {

Error Unreadable(std::string why) { return Error{.number = 0, .description = std::move(why), .source = "quorvel"}; }

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // The char8_t string marks the bytes as UTF-8; a plain char string would be taken in the
    // native narrow encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

Result<std::string> ReadWholeFile(const std::string& utf8Path, std::uintmax_t most) {
    const std::filesystem::path path = PathFromUtf8(utf8Path);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) return Unreadable("cannot be read: " + ec.message());
    if (status.type() == std::filesystem::file_type::directory) return Unreadable("is a folder, not a file");
    if (status.type() != std::filesystem::file_type::regular) return Unreadable("is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return Unreadable("cannot be read: " + ec.message());
    if (size > most) return Unreadable("is larger than " + std::to_string(most >> 20) + " MiB");

    std::ifstream in(path, std::ios::binary);
    if (!in) return Unreadable("cannot be opened");
    // Read no more than the size seen, whatever the file became since.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short count catches a file that shrank, a byte left for peek one that grew. An empty file
    // passes, with count 0.
    if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != size ||
        in.peek() != std::char_traits<char>::eof()) {
        return Unreadable("changed while it was read");
    }
    return bytes;
}

}  // namespace quorvel
