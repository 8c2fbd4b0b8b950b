// Every file the program writes. A replaced file's lines go to a temporary
// file beside the target, created with CREATE_NEW when the file is opened; at
// Close ReplaceFileW puts it in the target's place, which keeps the target's
// attributes, security and streams. A target that is a reparse point
// (symbolic link, junction, ...) is refused and opened only with
// FILE_FLAG_OPEN_REPARSE_POINT, so nothing is written through it. For the
// window's Save alone, where no temporary file can be made, the target itself
// is written at Close, its old bytes put back if that fails. Folders are made
// from the full path GetFullPathNameW gives, so UNC paths stay UNC.
#include "platform/win32/Win32Platform.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/win32/WinHandles.h"
#include "platform/win32/WinUi.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {
namespace {

constexpr DWORD kErrorDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, not in every SDK

// Win32 errors as the file errors of the window's message box; any other is
// "Path/File access error".
struct FileErrorRow {
    DWORD code;
    const Error* error;
};
const FileErrorRow kFileErrors[] = {
    {ERROR_INVALID_NAME, &kErrBadFileName},
    {ERROR_FILENAME_EXCED_RANGE, &kErrBadFileName},
    {ERROR_BAD_PATHNAME, &kErrBadFileName},
    {ERROR_FILE_NOT_FOUND, &kErrFileNotFound},
    {ERROR_IO_DEVICE, &kErrDeviceIo},
    {ERROR_DISK_FULL, &kErrDiskFull},
    {ERROR_HANDLE_DISK_FULL, &kErrDiskFull},
    {kErrorDiskQuotaExceeded, &kErrDiskFull},
    {ERROR_TOO_MANY_OPEN_FILES, &kErrTooManyFiles},
    {ERROR_SHARING_VIOLATION, &kErrPermissionDenied},
    {ERROR_LOCK_VIOLATION, &kErrPermissionDenied},
    {ERROR_PATH_NOT_FOUND, &kErrPathNotFound},
    {ERROR_INVALID_DRIVE, &kErrPathNotFound},
    {ERROR_BAD_NETPATH, &kErrPathNotFound},
    {ERROR_BAD_NET_NAME, &kErrPathNotFound},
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

// Never through a reparse point: with this flag a link is opened as itself.
FileHandle OpenFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    return FileHandle(CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A target that must not be replaced or written: a link, a folder, a read-only file.
constexpr DWORD kRefusedAttributes = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;

bool IsRefused(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kRefusedAttributes) != 0;
}

bool StartsWith(const std::wstring& s, std::wstring_view prefix) { return s.rfind(prefix, 0) == 0; }

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// The absolute form of a path (ReplaceFileW fails on relative ones; mingw's
// std::filesystem::absolute turns \\SERVER\SHARE into a drive path). A path
// in the system's own long form (\\?\...) is taken as it is. Empty, with GetLastError
// set, when there is none.
std::wstring FullPath(const std::wstring& path) {
    if (StartsWith(path, kLongPrefix)) return path;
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

// How much of a full path is its root, which is never made: "C:\",
// "\\SERVER\SHARE", and their \\?\ forms.
std::size_t RootLength(const std::wstring& full) {
    std::size_t start = 0;
    bool unc = false;
    if (StartsWith(full, kLongUncPrefix)) {
        start = kLongUncPrefix.size();
        unc = true;
    } else if (StartsWith(full, kLongPrefix)) {
        start = kLongPrefix.size();
    } else if (StartsWith(full, L"\\\\")) {
        start = 2;
        unc = true;
    }
    if (unc) {
        const std::size_t server = full.find(L'\\', start);
        if (server == std::wstring::npos) return full.size();
        const std::size_t share = full.find(L'\\', server + 1);
        return share == std::wstring::npos ? full.size() : share;
    }
    const std::size_t slash = full.find(L'\\', start);
    return slash == std::wstring::npos ? full.size() : slash + 1;
}

// A full path past the classic limit goes to the system in its long form, so
// only the file system's own limits apply.
std::wstring SystemPath(const std::wstring& full) {
    if (full.size() < MAX_PATH - 12 || StartsWith(full, kLongPrefix)) return full;
    if (StartsWith(full, L"\\\\")) return std::wstring(kLongUncPrefix) + full.substr(2);
    return std::wstring(kLongPrefix) + full;
}

// A name longer than its volume holds. Checked by length, since asking the
// system about such a name says only "not found" under Wine, and making it to
// see would leave it behind when the process is killed.
bool NameTooLong(const std::wstring& full) {
    const std::size_t root = RootLength(full);
    const std::size_t cut = full.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut + 1 < root) return false;
    std::wstring volume = full.substr(0, root);
    if (volume.empty() || volume.back() != L'\\') volume += L'\\';
    DWORD longest = 0;
    if (!GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0)) return false;
    return full.size() - cut - 1 > longest;
}

std::string TemporaryName(int attempt) {
    return DefaultTemporaryName(GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 20), attempt);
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

std::string LineBytes(TextEncoding encoding, std::string_view text) {
    std::string bytes = encoding == TextEncoding::Ansi ? Utf8ToAnsi(text) : std::string(text);
    bytes += "\r\n";
    return bytes;
}

std::string FirstBytes(const TextFileOptions& options) {
    return options.encoding == TextEncoding::Utf8 && options.byteOrderMark ? std::string(kUtf8ByteOrderMark)
                                                                           : std::string();
}

Error Closed() { return kErrBadFileName; }

// Every temporary file an open replacing save holds, and whether the run was
// stopped. Put-in-place happens under the lock, so a stop never leaves half of
// one behind.
struct Temporaries {
    std::mutex mutex;
    std::set<std::wstring> live;
    bool stopped = false;
};

// Streams the lines into a temporary file that takes the target's place at Close.
class ReplacingFile final : public ITextFile {
public:
    ReplacingFile(FileHandle handle, std::wstring temp, std::wstring target, bool targetExisted,
                  TextEncoding encoding, std::shared_ptr<Temporaries> temporaries)
        : handle_(std::move(handle)),
          temp_(std::move(temp)),
          target_(std::move(target)),
          targetExisted_(targetExisted),
          encoding_(encoding),
          temporaries_(std::move(temporaries)) {}

    ~ReplacingFile() override {
        if (handle_.valid()) {
            handle_.Reset();
            const std::lock_guard<std::mutex> lock(temporaries_->mutex);
            RemoveTemporary();
        }
    }

    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    Status Begin(std::string_view bytes) { return bytes.empty() ? Status{} : WriteLineBytes(std::string(bytes)); }

    Status WriteLine(std::string_view text) override {
        if (!handle_.valid()) return Closed();
        return WriteLineBytes(LineBytes(encoding_, text));
    }

    Status Close() override {
        if (!handle_.valid()) return Closed();
        if (!FlushFileBuffers(handle_.get()) && !failure_) failure_ = FileError(GetLastError());
        if (!handle_.Close() && !failure_) failure_ = FileError(GetLastError());
        const std::lock_guard<std::mutex> lock(temporaries_->mutex);
        if (!failure_ && temporaries_->stopped) failure_ = kErrPathFileAccess;
        // It may have turned into something not to be replaced since it was opened.
        if (!failure_ && IsRefused(GetFileAttributesW(target_.c_str()))) failure_ = FileError(ERROR_ACCESS_DENIED);
        if (failure_) {
            RemoveTemporary();
            return *failure_;
        }
        return PutInPlace();
    }

private:
    Status WriteLineBytes(const std::string& bytes) {
        const Status written = WriteAll(handle_.get(), bytes);
        if (!written && !failure_) failure_ = written.error();
        return written;
    }

    // Under the lock.
    Status PutInPlace() {
        // The target may have come or gone since it was opened: two tries.
        bool replace = targetExisted_;
        for (int attempt = 0; attempt < 2; ++attempt, replace = !replace) {
            if (!replace) {
                if (MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) return Placed();
                const DWORD code = GetLastError();
                if (IsTaken(code)) continue;
                return Discard(code);
            }
            // Held by a program that does not let it be replaced: say so before
            // ReplaceFileW, which under Wine leaves a file of its own behind.
            if (FileHandle probe = OpenFile(target_, DELETE | GENERIC_WRITE, kShareAll, OPEN_EXISTING); !probe.valid()) {
                const DWORD code = GetLastError();
                if (code == ERROR_FILE_NOT_FOUND) continue;
                return Discard(code);
            }
            if (ReplaceFileW(target_.c_str(), temp_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                             nullptr)) {
                return Placed();
            }
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND) continue;
            if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
                // The old file is gone and the new one still has the temporary name.
                if (MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) return Placed();
                return Kept(GetLastError());
            }
            if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) return Kept(code);
            return Discard(code);
        }
        return Discard(ERROR_ACCESS_DENIED);
    }

    Status Placed() {
        temporaries_->live.erase(temp_);
        return {};
    }

    // The temporary file is now the only copy of the lines: kept, even by a stop.
    Error Kept(DWORD code) {
        temporaries_->live.erase(temp_);
        return FileError(code);
    }

    Error Discard(DWORD code) {
        const Error error = FileError(code);
        RemoveTemporary();
        return error;
    }

    // Under the lock. Gone already after a stop.
    void RemoveTemporary() {
        if (temporaries_->live.erase(temp_) != 0) DeleteFileW(temp_.c_str());
    }

    FileHandle handle_;
    std::wstring temp_;
    std::wstring target_;
    bool targetExisted_;
    TextEncoding encoding_;
    std::shared_ptr<Temporaries> temporaries_;
    std::optional<Error> failure_;
};

// Holds the lines and writes them into the target itself at Close, so that
// others may go on reading the old file until then; the old bytes are
// written back when the new ones cannot be, and a target made for this save
// is removed again.
class InPlaceFile final : public ITextFile {
public:
    InPlaceFile(std::wstring target, bool created, std::string first, TextEncoding encoding)
        : target_(std::move(target)), created_(created), encoding_(encoding), bytes_(std::move(first)) {}

    ~InPlaceFile() override {
        if (!closed_) Abandon();
    }

    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;

    Status WriteLine(std::string_view text) override {
        if (closed_) return Closed();
        bytes_ += LineBytes(encoding_, text);
        return {};
    }

    Status Close() override {
        if (closed_) return Closed();
        closed_ = true;
        // Made read-only (or a link) while the lines were held: not written.
        if (IsRefused(GetFileAttributesW(target_.c_str()))) {
            Abandon();
            return FileError(ERROR_ACCESS_DENIED);
        }
        bool readable = true;
        FileHandle file = OpenFile(target_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
        if (!file.valid() && GetLastError() == ERROR_ACCESS_DENIED) {
            readable = false;
            file = OpenFile(target_, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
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
    TextEncoding encoding_;
    bool closed_ = false;
    std::string bytes_;
};

// Each line added at the target's end as it is written: FILE_APPEND_DATA
// alone, so that every write lands at the end, whoever else appends.
class AppendingFile final : public ITextFile {
public:
    AppendingFile(FileHandle handle, TextEncoding encoding) : handle_(std::move(handle)), encoding_(encoding) {}

    Status WriteLine(std::string_view text) override {
        if (!handle_.valid()) return Closed();
        const Status written = WriteAll(handle_.get(), LineBytes(encoding_, text));
        if (!written && !failure_) failure_ = written.error();
        return written;
    }

    Status Close() override {
        if (!handle_.valid()) return Closed();
        if (!handle_.Close() && !failure_) failure_ = FileError(GetLastError());
        if (failure_) return *failure_;
        return {};
    }

private:
    FileHandle handle_;
    TextEncoding encoding_;
    std::optional<Error> failure_;
};

// The full path of a path the program was given; a device is no file or folder.
Result<std::wstring> FullPathOf(std::string_view path) {
    if (path.empty()) return kErrPathNotFound;
    if (path.find('\0') != std::string_view::npos) return BadFileName();
    std::wstring full = FullPath(Widen(path));
    if (full.empty()) return FileError(GetLastError());
    // "CON", "LPT1", "\\.\PIPE\x" come back as \\.\ paths.
    if (StartsWith(full, kDevicePrefix) || StartsWith(full, L"\\\\?\\GLOBALROOT")) return BadFileName();
    return full;
}

// Makes a folder, given as a full path without a separator at its end, with
// its parents: up to the first folder there is, then down again making each.
Status MakeFullFolder(const std::wstring& full) {
    const std::size_t root = RootLength(full);
    std::vector<std::wstring> missing;
    for (std::wstring at = full;;) {
        const DWORD attributes = GetFileAttributesW(SystemPath(at).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) break;
            // A file in the way: at the name itself, or where a folder of the path should be.
            return at == full ? FileError(ERROR_ACCESS_DENIED) : FileError(ERROR_PATH_NOT_FOUND);
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return FileError(code);
        if (at.size() <= root) return FileError(ERROR_PATH_NOT_FOUND);  // no such drive or share
        missing.push_back(at);
        const std::size_t cut = at.find_last_of(L'\\');
        if (cut == std::wstring::npos) return FileError(ERROR_PATH_NOT_FOUND);
        at.resize(std::max(cut, root));
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        const std::wstring system = SystemPath(*folder);
        if (CreateDirectoryW(system.c_str(), nullptr)) continue;
        const DWORD code = GetLastError();
        // Made by another program meanwhile.
        const DWORD attributes = GetFileAttributesW(system.c_str());
        if (IsTaken(code) && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        return NewFileError(code);
    }
    return {};
}

class WinTextFiles final : public ITextFiles {
public:
    explicit WinTextFiles(TemporaryFileNames names)
        : names_(std::move(names)), temporaries_(std::make_shared<Temporaries>()) {
        if (!names_) names_ = TemporaryName;
    }

    Result<std::string> MakeFolder(std::string_view path) override {
        Result<std::wstring> made = FullPathOf(path);
        if (!made) return made.error();
        std::wstring& full = made.value();
        const std::size_t root = RootLength(full);
        while (full.size() > root && full.back() == L'\\') full.pop_back();
        if (Status s = MakeFullFolder(full); !s) return s.error();
        return Narrow(full);
    }

    void RemoveTemporaryFiles() override {
        const std::lock_guard<std::mutex> lock(temporaries_->mutex);
        temporaries_->stopped = true;
        // The temporary files are open with FILE_SHARE_DELETE: they go when their handle does.
        for (const std::wstring& temp : temporaries_->live) DeleteFileW(temp.c_str());
        temporaries_->live.clear();
    }

protected:
    Result<std::unique_ptr<ITextFile>> Open(std::string_view path, const TextFileOptions& options) override {
        Result<std::wstring> resolved = FullPathOf(path);
        if (!resolved) return resolved.error();
        const std::wstring& full = resolved.value();
        const std::size_t cut = full.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut + 1 == full.size()) return FileError(ERROR_ACCESS_DENIED);
        const std::wstring folder = full.substr(0, cut + 1);
        const std::wstring target = SystemPath(full);
        if (options.makeFolder && cut >= RootLength(full)) {
            if (Status s = MakeFullFolder(full.substr(0, cut)); !s) return s.error();
        }

        // Everything that would make the save fail is found out now, before a
        // line is written, and leaves nothing behind.
        const DWORD attributes = GetFileAttributesW(target.c_str());
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (exists) {
            if (IsRefused(attributes)) return FileError(ERROR_ACCESS_DENIED);
            FileHandle probe = OpenFile(target, GENERIC_WRITE, kShareAll, OPEN_EXISTING);
            if (!probe.valid()) return FileError(GetLastError());
            if (GetFileType(probe.get()) != FILE_TYPE_DISK) return BadFileName();
        } else {
            const DWORD code = GetLastError();
            if (code != ERROR_FILE_NOT_FOUND) return FileError(code);
            if (NameTooLong(full)) return BadFileName();
        }

        if (options.mode == TextFileMode::Append) {
            FileHandle handle = OpenFile(target, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     OPEN_ALWAYS);
            if (!handle.valid()) return exists ? FileError(GetLastError()) : NewFileError(GetLastError());
            return std::unique_ptr<ITextFile>(std::make_unique<AppendingFile>(std::move(handle), options.encoding));
        }

        // In the target's folder, so that it replaces the target on the same
        // volume. DELETE access: a folder that lets users make files but not
        // remove them (a drop folder) could not have one moved away either.
        DWORD refused = ERROR_FILE_EXISTS;
        std::unique_ptr<ReplacingFile> file;
        {
            const std::lock_guard<std::mutex> lock(temporaries_->mutex);
            if (temporaries_->stopped) return FileError(ERROR_ACCESS_DENIED);
            for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
                const std::string name = names_(attempt);
                if (!IsUsableTemporaryName(name)) break;
                std::wstring temp = SystemPath(folder + Widen(name));
                FileHandle handle = OpenFile(temp, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, CREATE_NEW);
                if (!handle.valid()) {
                    refused = GetLastError();
                    if (IsTaken(refused)) continue;
                    break;
                }
                temporaries_->live.insert(temp);
                file = std::make_unique<ReplacingFile>(std::move(handle), std::move(temp), target, exists,
                                                       options.encoding, temporaries_);
                break;
            }
        }
        if (file) {
            if (Status begun = file->Begin(FirstBytes(options)); !begun) return begun.error();
            return std::unique_ptr<ITextFile>(std::move(file));
        }
        if (!options.inPlaceFallback) return NewFileError(refused);
        return OpenInPlace(target, exists, options);
    }

private:
    static Result<std::unique_ptr<ITextFile>> OpenInPlace(const std::wstring& target, bool exists,
                                                          const TextFileOptions& options) {
        if (!exists) {
            // Made now, so that the name is the user's from here on.
            FileHandle made = OpenFile(target, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
            if (!made.valid()) return NewFileError(GetLastError());
        }
        return std::unique_ptr<ITextFile>(
            std::make_unique<InPlaceFile>(target, !exists, FirstBytes(options), options.encoding));
    }

    TemporaryFileNames names_;
    std::shared_ptr<Temporaries> temporaries_;
};

}  // namespace

std::unique_ptr<ITextFiles> CreateTextFiles(TemporaryFileNames temporaryNames) {
    return std::make_unique<WinTextFiles>(std::move(temporaryNames));
}

}  // namespace quorvel::win32
