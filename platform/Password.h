// Reading the password of --user: the first line of standard input
// (--password-stdin), or typed at the console without echo. Each platform
// has its own reading (platform/PosixPassword.cpp, platform/win32/
// WinPassword.cpp); the line's rules are one function for both.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/Account.h"
#include "platform/Result.h"

namespace quorvel {

// What a password may hold at most: four bytes for each of Windows's 256
// characters. A longer line is refused rather than read on without end.
inline constexpr std::size_t kMaxPasswordBytes = 1024;

// What nextByte gives besides a byte (0 to 255).
inline constexpr int kInputEnd = -1;
inline constexpr int kInputFailed = -2;

// One line from nextByte, without its end (LF, CR LF or CR: reading stops at
// the CR, so nothing after the line is waited for). It must be well-formed
// UTF-8 of at most kMaxPasswordBytes; an empty line is an empty password,
// no input at all is none. The error's description says why, never what.
Result<Secret> ReadSecretLine(const std::function<int()>& nextByte);

// The first line of standard input, as ReadSecretLine reads it.
Result<Secret> ReadPasswordLine();
// Writes prompt (UTF-8) on standard error, reads one line from the console
// with its echo off, puts the echo back and ends the prompt's line.
Result<Secret> PromptPassword(std::string_view prompt);
// Standard input is a terminal (on Windows a console).
bool StdinIsConsole();

}  // namespace quorvel
