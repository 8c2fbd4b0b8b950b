// The Windows build's password reading: standard input through ReadFile,
// the console through ReadConsoleW with its echo turned off.
#include <windows.h>

#include <array>
#include <string>

#include "platform/Errors.h"
#include "platform/Password.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel {
namespace {

// One byte at a time: nothing past the line's end is taken from the pipe.
int NextStdinByte() {
    unsigned char byte = 0;
    DWORD read = 0;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr)) return read == 1 ? byte : kInputEnd;
    // The writer closed its end of the pipe: the input ended.
    return GetLastError() == ERROR_BROKEN_PIPE ? kInputEnd : kInputFailed;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// On a console as UTF-16; redirected in the ANSI code page, as the
// program's other lines on standard error.
void WriteStderr(std::string_view text) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(err)) {
        const std::wstring wide = win32::Widen(text);
        DWORD written = 0;
        (void)WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string ansi = win32::Utf8ToAnsi(text);
    DWORD written = 0;
    if (err != nullptr && err != INVALID_HANDLE_VALUE)
        (void)WriteFile(err, ansi.data(), static_cast<DWORD>(ansi.size()), &written, nullptr);
}

// The typed line in UTF-16, wiped when it goes.
class TypedLine {
public:
    TypedLine() = default;
    ~TypedLine() { WipeMemory(chars_.data(), sizeof(chars_)); }
    TypedLine(const TypedLine&) = delete;
    TypedLine& operator=(const TypedLine&) = delete;

    // Reads until the line's end; false when the console fails.
    bool Read(HANDLE in) {
        while (size_ < chars_.size()) {
            DWORD got = 0;
            if (!ReadConsoleW(in, chars_.data() + size_, static_cast<DWORD>(chars_.size() - size_), &got, nullptr))
                return false;
            if (got == 0) return true;  // Ctrl+Z or the console closed
            for (DWORD k = 0; k < got; ++k) {
                const wchar_t c = chars_[size_ + k];
                if (c == L'\r' || c == L'\n') {
                    size_ += k + 1;
                    return true;
                }
            }
            size_ += got;
        }
        return true;
    }

    // The line as UTF-8 bytes, one at a time, through a buffer wiped as it goes.
    Result<Secret> ToSecret() const {
        std::array<char, 4> utf8{};
        std::size_t at = 0;        // next UTF-16 unit
        std::size_t pending = 0;   // bytes of the current character left
        std::size_t used = 0;
        Result<Secret> secret = ReadSecretLine([&]() -> int {
            if (pending == 0) {
                if (at == size_) return kInputEnd;
                const bool pair = IS_HIGH_SURROGATE(chars_[at]) && at + 1 < size_ && IS_LOW_SURROGATE(chars_[at + 1]);
                const int units = pair ? 2 : 1;
                const int n = WideCharToMultiByte(CP_UTF8, 0, chars_.data() + at, units, utf8.data(),
                                                  static_cast<int>(utf8.size()), nullptr, nullptr);
                if (n <= 0) return kInputFailed;
                at += static_cast<std::size_t>(units);
                pending = static_cast<std::size_t>(n);
                used = 0;
            }
            --pending;
            return static_cast<unsigned char>(utf8[used++]);
        });
        WipeMemory(utf8.data(), utf8.size());
        return secret;
    }

private:
    std::array<wchar_t, kMaxPasswordBytes + 2> chars_{};
    std::size_t size_ = 0;
};

}  // namespace

Result<Secret> ReadPasswordLine() { return ReadSecretLine(NextStdinByte); }

bool StdinIsConsole() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

Result<Secret> PromptPassword(std::string_view prompt) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD before = 0;
    if (!GetConsoleMode(in, &before)) return WithDescription(kErrInvalidPropertyValue, "standard input is not a console");
    // The echo goes before the prompt shows, so nothing typed after it is
    // seen; the line is still edited by the console (ENABLE_LINE_INPUT).
    if (!SetConsoleMode(in, (before & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT))
        return WithDescription(kErrInvalidPropertyValue, "the console's echo could not be turned off");
    WriteStderr(prompt);
    TypedLine line;
    const bool read = line.Read(in);
    (void)SetConsoleMode(in, before);
    // The Enter that ended the line was not echoed.
    WriteStderr("\n");
    if (!read) return WithDescription(kErrInvalidPropertyValue, "the password could not be read");
    return line.ToSecret();
}

}  // namespace quorvel
