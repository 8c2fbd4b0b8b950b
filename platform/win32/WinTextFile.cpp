// Report files: the lines go to a temporary file beside the target, which
// takes the target's place at Close only when every line was written, so a
// failed save leaves the previous file as it was.
#include "platform/win32/Win32Platform.h"

// After our headers: winnt.h makes RtlMoveMemory, a name in platform/NetApi.h, a macro.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/win32/WinUi.h"

namespace quorvel::win32 {
namespace {

std::wstring Widen(std::string_view utf8) {
    const std::u16string u16 = Utf8ToUtf16(utf8);
    return std::wstring(u16.begin(), u16.end());
}

// A Win32 error as the file errors of the window's message box.
Error FileError(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
            return kErrFileNotFound;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return kErrDiskFull;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return kErrPermissionDenied;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NOT_READY:
            return kErrPathNotFound;
        default:
            return kErrPathFileAccess;
    }
}

// "C:\dir\name.txt" -> ("C:\dir\", "name.txt"); "C:name" -> ("C:", "name").
std::pair<std::wstring, std::wstring> SplitFolder(const std::wstring& path) {
    std::size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos && path.size() >= 2 && path[1] == L':') cut = 1;
    if (cut == std::wstring::npos) return {L"", path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

class WinTextFile final : public ITextFile {
public:
    WinTextFile(HANDLE handle, std::wstring temp, std::wstring target)
        : handle_(handle), temp_(std::move(temp)), target_(std::move(target)) {}

    ~WinTextFile() override {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            DeleteFileW(temp_.c_str());
        }
    }

    WinTextFile(const WinTextFile&) = delete;
    WinTextFile& operator=(const WinTextFile&) = delete;

    Status WriteLine(std::string_view text) override {
        if (handle_ == INVALID_HANDLE_VALUE) return kErrBadFileName;
        std::string bytes = Utf8ToAnsi(text);
        bytes += "\r\n";
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
            DWORD written = 0;
            if (!WriteFile(handle_, p, chunk, &written, nullptr) || written == 0) {
                const DWORD code = GetLastError();
                return Remember(FileError(code == ERROR_SUCCESS ? ERROR_DISK_FULL : code));
            }
            p += written;
            left -= written;
        }
        return {};
    }

    Status Close() override {
        if (handle_ == INVALID_HANDLE_VALUE) return kErrBadFileName;
        if (!FlushFileBuffers(handle_)) Remember(FileError(GetLastError()));
        if (!CloseHandle(handle_)) Remember(FileError(GetLastError()));
        handle_ = INVALID_HANDLE_VALUE;
        if (failure_) {
            DeleteFileW(temp_.c_str());
            return *failure_;
        }
        // Windows refuses to replace a read-only file; say so the same way
        // everywhere rather than rely on the file system to.
        const DWORD attributes = GetFileAttributesW(target_.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
            DeleteFileW(temp_.c_str());
            return FileError(ERROR_ACCESS_DENIED);
        }
        if (!MoveFileExW(temp_.c_str(), target_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const Error error = FileError(GetLastError());
            DeleteFileW(temp_.c_str());
            return error;
        }
        return {};
    }

private:
    // The first failure decides whether the target is replaced.
    Error Remember(Error error) {
        if (!failure_) failure_ = error;
        return error;
    }

    HANDLE handle_;
    std::wstring temp_;
    std::wstring target_;
    std::optional<Error> failure_;
};

class WinTextFiles final : public ITextFiles {
public:
    Result<std::unique_ptr<ITextFile>> OpenForOutput(std::string_view path) override {
        const std::wstring target = Widen(path);
        const auto [folder, name] = SplitFolder(target);
        if (name.empty()) return FileError(ERROR_ACCESS_DENIED);

        // An existing target must be a file we may replace; find that out now
        // rather than after every line was written.
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
                return FileError(ERROR_ACCESS_DENIED);
            }
            HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (probe == INVALID_HANDLE_VALUE) return FileError(GetLastError());
            CloseHandle(probe);
        } else {
            const DWORD code = GetLastError();
            if (code != ERROR_FILE_NOT_FOUND) return FileError(code);
        }

        // A fresh name in the target's folder, so the final move stays on one volume.
        static std::uint32_t counter = 0;
        const std::uint64_t seed = GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 32);
        for (int attempt = 0; attempt < 16; ++attempt) {
            // Short, so that it fits wherever the target's own name does.
            wchar_t unique[32];
            std::swprintf(unique, 32, L"~qv%08lx%04lx.tmp",
                          static_cast<unsigned long>(seed & 0xffffffffu),
                          static_cast<unsigned long>((++counter) & 0xffffu));
            std::wstring temp = folder + unique;
            HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                return std::unique_ptr<ITextFile>(
                    std::make_unique<WinTextFile>(handle, std::move(temp), target));
            }
            const DWORD code = GetLastError();
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return FileError(code);
        }
        return FileError(ERROR_ACCESS_DENIED);
    }
};

}  // namespace

std::unique_ptr<ITextFiles> CreateTextFiles() { return std::make_unique<WinTextFiles>(); }

}  // namespace quorvel::win32
