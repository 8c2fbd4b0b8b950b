// Reading a whole file that the user names (a computers file, a world file):
// only a regular file, of bounded size, is opened, so that a pipe never
// blocks the program and a device never fills its memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace quorvel {

// A UTF-8 path as the platform's path type.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The file's bytes. Fails, without opening it, when the path is not a
// regular file (a folder, a pipe, a device) or is larger than `most` bytes;
// the error's description says why, in words that follow the file's name.
Result<std::string> ReadWholeFile(const std::string& utf8Path, std::uintmax_t most);

}  // namespace quorvel
