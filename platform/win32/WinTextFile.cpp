// Report files. The lines go to a temporary file beside the target; at Close
// ReplaceFileW puts it in the target's place, which keeps the target's
// attributes, security and streams. Where no temporary file can be made, the
// target itself is written at Close, its old bytes put back if that fails.
#include "platform/win32/Win32Platform.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Errors.h"
#include "platform/win32/WinHandles.h"
#include "platform/win32/WinUi.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {
namespace {

// Win32 errors as the file errors of the window's message box; any other is
// "Path/File access error".
struct FileErrorRow {
    DWORD code;
    const Error* error;
};
const FileErrorRow kFileErrors[] = {
    {ERROR_INVALID_NAME, &kErrBadFileName},      {ERROR_FILENAME_EXCED_RANGE, &kErrBadFileName},
    {ERROR_BAD_PATHNAME, &kErrBadFileName},      {ERROR_FILE_NOT_FOUND, &kErrFileNotFound},
    {ERROR_DISK_FULL, &kErrDiskFull},            {ERROR_HANDLE_DISK_FULL, &kErrDiskFull},
    {ERROR_SHARING_VIOLATION, &kErrPermissionDenied}, {ERROR_LOCK_VIOLATION, &kErrPermissionDenied},
    {ERROR_PATH_NOT_FOUND, &kErrPathNotFound},   {ERROR_INVALID_DRIVE, &kErrPathNotFound},
    {ERROR_BAD_NETPATH, &kErrPathNotFound},      {ERROR_BAD_NET_NAME, &kErrPathNotFound},
    {ERROR_NOT_READY, &kErrPathNotFound},
};

Error FileError(DWORD code) {
    for (const FileErrorRow& row : kFileErrors) {
        if (row.code == code) return *row.error;
    }
    return kErrPathFileAccess;
}

Error BadFileName() { return kErrBadFileName; }

// Creating a new file in a folder that exists: "not found" can only be the
// name (Wine says so for a name longer than the file system holds).
Error NewFileError(DWORD code) { return code == ERROR_FILE_NOT_FOUND ? BadFileName() : FileError(code); }

bool IsTaken(DWORD code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

FileHandle Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
    return FileHandle(CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL | flags, nullptr));
}

// The absolute form of a path (ReplaceFileW fails on relative ones); empty,
// with GetLastError set, when there is none.
std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return {};
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

// A full path past the classic limit goes to the system in its long form, so
// only the file system's own limits apply.
std::wstring SystemPath(const std::wstring& full) {
    if (full.size() < MAX_PATH - 12 || full.rfind(L"\\\\?\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string DefaultTemporaryName(int attempt) {
    static std::atomic<std::uint32_t> counter{0};
    const std::uint64_t seed = GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 20);
    // Short, so that it fits wherever the target's own name does, as often as can be.
    char name[32];
    std::snprintf(name, sizeof name, "~qv%08lx%04x.tmp", static_cast<unsigned long>(seed & 0xffffffffu),
                  static_cast<unsigned>((++counter + static_cast<std::uint32_t>(attempt)) & 0xffffu));
    return name;
}

Status WriteAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) {
            const DWORD code = GetLastError();
            return FileError(code == ERROR_SUCCESS ? ERROR_DISK_FULL : code);
        }
        bytes.remove_prefix(written);
    }
    return {};
}

std::string LineBytes(std::string_view text) { return Utf8ToAnsi(text) + "\r\n"; }

Error Closed() { return kErrBadFileName; }

// Streams the lines into a temporary file that takes the target's place at Close.
class ReplacingFile final : public ITextFile {
public:
    ReplacingFile(FileHandle handle, std::wstring temp, std::wstring target, bool targetExisted)
        : handle_(std::move(handle)),
          temp_(std::move(temp)),
          target_(std::move(target)),
          targetExisted_(targetExisted) {}

    ~ReplacingFile() override {
        if (handle_.valid()) {
            handle_.Reset();
            DeleteFileW(temp_.c_str());
        }
    }

    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    Status WriteLine(std::string_view text) override {
        if (!handle_.valid()) return Closed();
        const Status written = WriteAll(handle_.get(), LineBytes(text));
        if (!written && !failure_) failure_ = written.error();
        return written;
    }

    Status Close() override {
        if (!handle_.valid()) return Closed();
        if (!FlushFileBuffers(handle_.get()) && !failure_) failure_ = FileError(GetLastError());
        if (!handle_.Close() && !failure_) failure_ = FileError(GetLastError());
        if (failure_) {
            DeleteFileW(temp_.c_str());
            return *failure_;
        }
        return PutInPlace();
    }

private:
    Status PutInPlace() {
        // The target may have come or gone since it was opened: two tries.
        bool replace = targetExisted_;
        for (int attempt = 0; attempt < 2; ++attempt, replace = !replace) {
            if (!replace) {
                if (MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
                const DWORD code = GetLastError();
                if (IsTaken(code)) continue;
                return Discard(code);
            }
            // Held by a program that does not let it be replaced: say so before
            // ReplaceFileW, which under Wine leaves a file of its own behind.
            if (FileHandle probe = Open(target_, DELETE | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
                !probe.valid()) {
                const DWORD code = GetLastError();
                if (code == ERROR_FILE_NOT_FOUND) continue;
                return Discard(code);
            }
            if (ReplaceFileW(target_.c_str(), temp_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                             nullptr)) {
                return {};
            }
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND) continue;
            if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
                // The old file is gone and the new one still has the temporary name.
                if (MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
                return FileError(GetLastError());  // the temporary file is now the only copy: keep it
            }
            if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) return FileError(code);  // as above
            return Discard(code);
        }
        return Discard(ERROR_ACCESS_DENIED);
    }

    Error Discard(DWORD code) {
        const Error error = FileError(code);
        DeleteFileW(temp_.c_str());
        return error;
    }

    FileHandle handle_;
    std::wstring temp_;
    std::wstring target_;
    bool targetExisted_;
    std::optional<Error> failure_;
};

// Holds the lines and writes them into the target itself at Close, so that
// others may go on reading the old file until then; the old bytes are
// written back when the new ones cannot be, and a target made for this save
// is removed again.
class InPlaceFile final : public ITextFile {
public:
    InPlaceFile(std::wstring target, bool created) : target_(std::move(target)), created_(created) {}

    ~InPlaceFile() override {
        if (!closed_) Abandon();
    }

    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;

    Status WriteLine(std::string_view text) override {
        if (closed_) return Closed();
        bytes_ += LineBytes(text);
        return {};
    }

    Status Close() override {
        if (closed_) return Closed();
        closed_ = true;
        // Made read-only while the lines were held: the user has said no.
        const DWORD attributes = GetFileAttributesW(target_.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            Abandon();
            return FileError(ERROR_ACCESS_DENIED);
        }
        bool readable = true;
        FileHandle file = Open(target_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
        if (!file.valid() && GetLastError() == ERROR_ACCESS_DENIED) {
            readable = false;
            file = Open(target_, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
        }
        if (!file.valid()) {
            const Error error = FileError(GetLastError());
            Abandon();
            return error;
        }
        std::optional<std::string> old;
        if (!created_ && readable) old = ReadAll(file.get());
        Status written = Rewrite(file.get(), bytes_);
        if (written && !FlushFileBuffers(file.get())) written = FileError(GetLastError());
        if (!written) {
            if (old) {
                static_cast<void>(Rewrite(file.get(), *old));
                FlushFileBuffers(file.get());
            }
            file.Reset();
            Abandon();
            return written;
        }
        if (!file.Close()) return FileError(GetLastError());
        return {};
    }

private:
    static std::optional<std::string> ReadAll(HANDLE file) {
        std::string old;
        char buffer[65536];
        DWORD got = 0;
        for (;;) {
            if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
            if (got == 0) return old;
            old.append(buffer, got);
        }
    }

    static Status Rewrite(HANDLE file, std::string_view bytes) {
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return FileError(GetLastError());
        if (Status s = WriteAll(file, bytes); !s) return s;
        if (!SetEndOfFile(file)) return FileError(GetLastError());
        return {};
    }

    void Abandon() {
        if (created_) DeleteFileW(target_.c_str());
    }

    std::wstring target_;
    bool created_;
    bool closed_ = false;
    std::string bytes_;
};

class WinTextFiles final : public ITextFiles {
public:
    explicit WinTextFiles(TemporaryFileNames names) : names_(std::move(names)) {
        if (!names_) names_ = DefaultTemporaryName;
    }

    Result<std::unique_ptr<ITextFile>> OpenForOutput(std::string_view path) override {
        if (path.find('\0') != std::string_view::npos) return BadFileName();
        const std::wstring full = FullPath(Widen(path));
        if (full.empty()) return FileError(GetLastError());
        // A device ("CON", "LPT1", "\\.\PIPE\x") is no report file.
        if (full.rfind(L"\\\\.\\", 0) == 0) return BadFileName();
        const std::size_t cut = full.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut + 1 == full.size()) return FileError(ERROR_ACCESS_DENIED);
        const std::wstring folder = full.substr(0, cut + 1);
        const std::wstring target = SystemPath(full);

        // Everything that would make the save fail is found out now, before a
        // line is written, and leaves nothing behind.
        const DWORD attributes = GetFileAttributesW(target.c_str());
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (exists) {
            if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
                return FileError(ERROR_ACCESS_DENIED);
            }
            FileHandle probe = Open(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    OPEN_EXISTING);
            if (!probe.valid()) return FileError(GetLastError());
        } else {
            const DWORD code = GetLastError();
            if (code != ERROR_FILE_NOT_FOUND) return FileError(code);
            // The name must fit the file system and the folder take a new file.
            FileHandle probe = Open(target, GENERIC_WRITE | DELETE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
            if (!probe.valid()) {
                const DWORD refused = GetLastError();
                // A folder that lets users make files but not remove them (a
                // drop folder): no temporary file could be moved away either.
                if (refused == ERROR_ACCESS_DENIED) return OpenInPlace(target, false);
                return NewFileError(refused);
            }
        }

        // In the target's folder, so that it replaces the target on the same volume.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string name = names_(attempt);
            if (name.empty() || name.find('\0') != std::string::npos) break;
            std::wstring temp = SystemPath(folder + Widen(name));
            FileHandle handle = Open(temp, GENERIC_WRITE, 0, CREATE_NEW);
            if (handle.valid()) {
                return std::unique_ptr<ITextFile>(
                    std::make_unique<ReplacingFile>(std::move(handle), std::move(temp), target, exists));
            }
            if (!IsTaken(GetLastError())) break;
        }
        return OpenInPlace(target, exists);
    }

private:
    static Result<std::unique_ptr<ITextFile>> OpenInPlace(const std::wstring& target, bool exists) {
        if (!exists) {
            // Made now, so that the name is the user's from here on.
            FileHandle made = Open(target, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
            if (!made.valid()) return NewFileError(GetLastError());
        }
        return std::unique_ptr<ITextFile>(std::make_unique<InPlaceFile>(target, !exists));
    }

    TemporaryFileNames names_;
};

}  // namespace

std::unique_ptr<ITextFiles> CreateTextFiles(TemporaryFileNames temporaryNames) {
    return std::make_unique<WinTextFiles>(std::move(temporaryNames));
}

}  // namespace quorvel::win32
