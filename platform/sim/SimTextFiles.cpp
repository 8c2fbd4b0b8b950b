#include "platform/sim/SimTextFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"

namespace quorvel::sim {

namespace fs = std::filesystem;

// Every temporary file an open replacing save holds, and whether the run was
// stopped. Put-in-place happens under the lock, so a stop never leaves half of
// one behind.
class SimTextFiles::Temporaries {
public:
    std::mutex mutex;
    std::set<fs::path> live;
    bool stopped = false;

    void RemoveAll() {
        const std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        // One that cannot go while it is open (on Windows) goes when its file closes.
        for (auto temp = live.begin(); temp != live.end();) {
            std::error_code ec;
            temp = fs::remove(*temp, ec) ? live.erase(temp) : std::next(temp);
        }
    }
};

namespace {

using Temporaries = SimTextFiles::Temporaries;

// A system error as the file error the Windows layer gives for its own code.
struct ErrorRow {
    std::errc code;
    const Error* error;
};
const ErrorRow kErrors[] = {
    {std::errc::filename_too_long, &kErrBadFileName},
    {std::errc::invalid_argument, &kErrBadFileName},
    {std::errc::illegal_byte_sequence, &kErrBadFileName},
    {std::errc::no_such_file_or_directory, &kErrPathNotFound},
    {std::errc::not_a_directory, &kErrPathNotFound},
    {std::errc::no_space_on_device, &kErrDiskFull},
#if defined(EDQUOT)
    {static_cast<std::errc>(EDQUOT), &kErrDiskFull},
#endif
    {std::errc::io_error, &kErrDeviceIo},
    {std::errc::too_many_files_open, &kErrTooManyFiles},
    {std::errc::too_many_files_open_in_system, &kErrTooManyFiles},
    {std::errc::device_or_resource_busy, &kErrPermissionDenied},
    {std::errc::text_file_busy, &kErrPermissionDenied},
};

// Anything else (access denied, a read-only file system, a link) is
// "Path/File access error".
Error FromSystem(std::error_code ec) {
    for (const ErrorRow& row : kErrors) {
        if (ec == row.code) return *row.error;
    }
    return kErrPathFileAccess;
}

Error FromErrno(int code) { return FromSystem({code, std::generic_category()}); }

// Creating a new file in a folder that exists: "not found" can only be the
// name (Wine says so for a name longer than the file system holds).
Error NewFileError(int code) { return code == ENOENT ? kErrBadFileName : FromErrno(code); }

std::string ToUtf8(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string TemporaryName(int attempt) {
    const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return DefaultTemporaryName(clock, attempt);
}

// The system's file calls, the same on both builds of the substitute.
#if defined(_WIN32)
constexpr int kWrite = _O_WRONLY | _O_BINARY;
constexpr int kReadWrite = _O_RDWR | _O_BINARY;
constexpr int kCreateNew = _O_CREAT | _O_EXCL;
constexpr int kCreate = _O_CREAT;
constexpr int kAppend = _O_APPEND;
constexpr int kNoFollow = 0;  // no links to follow through these calls
int OpenFile(const fs::path& path, int flags) {
    int fd = -1;
#if defined(_MSC_VER)
    _wsopen_s(&fd, path.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
#else
    fd = _wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
#endif
    return fd;
}
int CloseFile(int fd) { return _close(fd); }
long long WriteSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
}
long long ReadSome(int fd, char* data, std::size_t size) { return _read(fd, data, static_cast<unsigned>(size)); }
bool Truncate(int fd, std::size_t size) { return _chsize_s(fd, static_cast<long long>(size)) == 0; }
bool Rewind(int fd) { return _lseeki64(fd, 0, SEEK_SET) == 0; }
#else
constexpr int kWrite = O_WRONLY;
constexpr int kReadWrite = O_RDWR;
constexpr int kCreateNew = O_CREAT | O_EXCL;
constexpr int kCreate = O_CREAT;
constexpr int kAppend = O_APPEND;
// Never through a link; and a pipe or device at the name does not block the open.
constexpr int kNoFollow = O_NOFOLLOW | O_NONBLOCK;
int OpenFile(const fs::path& path, int flags) { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); }
int CloseFile(int fd) { return ::close(fd); }
long long WriteSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
long long ReadSome(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }
bool Truncate(int fd, std::size_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }
bool Rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }
#endif

// Owns a file descriptor.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // False with errno set when the system reports a failure closing it.
    bool Close() { return fd_ < 0 || CloseFile(std::exchange(fd_, -1)) == 0; }

private:
    int fd_ = -1;
};

// The whole of bytes, or the system's reason (a short write with none is a full disk).
Status WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        errno = 0;
        const long long n = WriteSome(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return errno != 0 ? FromErrno(errno) : kErrDiskFull;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// What is at a name, the name itself never followed.
struct Entry {
    int error = 0;  // 0: something is there
    bool link = false;
    bool regular = false;
    bool readOnly = false;
    fs::perms permissions = fs::perms::none;
};

// A Windows read-only file shows as one nobody may write.
bool NobodyWrites(fs::perms p) {
    using fs::perms;
    return (p & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

#if defined(_WIN32)
constexpr std::size_t kLongestName = 255;  // UTF-16 units, as NTFS and FAT hold
#endif

Entry Look(const fs::path& path) {
    Entry entry;
#if defined(_WIN32)
    // Asked about a name longer than a Windows volume holds, the system (Wine)
    // says only "not found".
    if (path.filename().native().size() > kLongestName) {
        entry.error = ENAMETOOLONG;
        return entry;
    }
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) {
        if (!ec || ec == std::errc::no_such_file_or_directory) entry.error = ENOENT;
        else if (ec == std::errc::filename_too_long) entry.error = ENAMETOOLONG;
        else if (ec == std::errc::not_a_directory) entry.error = ENOTDIR;
        else if (ec == std::errc::invalid_argument) entry.error = EINVAL;
        else entry.error = EACCES;
        return entry;
    }
    // Junctions and other reparse points show as "other" to this library.
    entry.link = fs::is_symlink(status) || fs::is_other(status);
    entry.regular = fs::is_regular_file(status);
    entry.permissions = status.permissions();
#else
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        entry.error = errno;
        return entry;
    }
    entry.link = S_ISLNK(st.st_mode);
    entry.regular = S_ISREG(st.st_mode);
    entry.permissions = static_cast<fs::perms>(st.st_mode & 07777);
#endif
    entry.readOnly = entry.regular && NobodyWrites(entry.permissions);
    return entry;
}

// A target that is there and must not be written: a link, a folder, a pipe or
// device, a read-only file.
bool Refused(const Entry& entry) { return entry.error == 0 && (entry.link || !entry.regular || entry.readOnly); }

std::string LineBytes(TextEncoding encoding, std::string_view text) {
    std::string bytes = encoding == TextEncoding::Ansi ? Utf8ToCp1252(text) : std::string(text);
    bytes += "\r\n";
    return bytes;
}

std::string FirstBytes(const TextFileOptions& options) {
    return options.encoding == TextEncoding::Utf8 && options.byteOrderMark ? std::string(kUtf8ByteOrderMark)
                                                                           : std::string();
}

// What the text file objects share: the transcript, the faults and the
// record of the first failure, which decides whether the target changes.
class SimFileBase : public ITextFile {
public:
    SimFileBase(fs::path target, TextEncoding encoding, Transcript* transcript, FaultPlan* faults)
        : target_(std::move(target)), encoding_(encoding), transcript_(transcript), faults_(faults) {}

    Status WriteLine(std::string_view text) final {
        if (closed_) return kErrBadFileName;
        if (faults_ != nullptr) {
            if (auto e = faults_->Call("Write", "File")) return Remember(*e);
        }
        if (Status s = Write(LineBytes(encoding_, text)); !s) return Remember(s.error());
        return {};
    }

    Status Close() final {
        if (closed_) return kErrBadFileName;
        closed_ = true;
        if (transcript_ != nullptr) transcript_->Line("file close");
        if (faults_ != nullptr) {
            if (auto e = faults_->Call("Close", "File")) {
                Discard();
                return *e;
            }
        }
        if (failure_) {
            Discard();
            return *failure_;
        }
        return Commit();
    }

protected:
    virtual Status Write(const std::string& bytes) = 0;
    // Puts the lines in place; on failure leaves the target as it was.
    virtual Status Commit() = 0;
    // Leaves the target as it was and nothing of this save behind.
    virtual void Discard() = 0;

    bool closed() const { return closed_; }

    fs::path target_;

private:
    Error Remember(Error e) {
        if (!failure_) failure_ = e;
        return e;
    }

    TextEncoding encoding_;
    Transcript* transcript_;
    FaultPlan* faults_;
    std::optional<Error> failure_;
    bool closed_ = false;
};

// Lines streamed into a temporary file that replaces the target at Close.
class ReplacingFile final : public SimFileBase {
public:
    ReplacingFile(fs::path target, fs::path temp, FileDescriptor out, std::string first, TextEncoding encoding,
                  std::shared_ptr<Temporaries> temporaries, Transcript* transcript, FaultPlan* faults)
        : SimFileBase(std::move(target), encoding, transcript, faults),
          temp_(std::move(temp)),
          out_(std::move(out)),
          pending_(std::move(first)),
          temporaries_(std::move(temporaries)) {}

    ~ReplacingFile() override {
        if (!closed()) Discard();
    }

private:
    static constexpr std::size_t kBuffered = 64 * 1024;

    Status Write(const std::string& bytes) override {
        pending_ += bytes;
        if (pending_.size() < kBuffered) return {};
        return Flush();
    }

    Status Flush() {
        const Status written = WriteAll(out_.get(), pending_);
        pending_.clear();
        return written;
    }

    Status Commit() override {
        Status done = Flush();
        if (!out_.Close() && done) done = FromErrno(errno);
        const std::lock_guard<std::mutex> lock(temporaries_->mutex);
        if (done && temporaries_->stopped) done = kErrPathFileAccess;
        if (done) {
            // It may have turned into something not to be replaced since it was opened.
            const Entry now = Look(target_);
            if (Refused(now)) {
                done = kErrPathFileAccess;
            } else {
                std::error_code ec;
                // A rename makes a new file: give it what the old one let people do.
                if (now.error == 0) fs::permissions(temp_, now.permissions, fs::perm_options::replace, ec);
                ec.clear();
                fs::rename(temp_, target_, ec);
                if (!ec) {
                    temporaries_->live.erase(temp_);
                    return {};
                }
                done = FromSystem(ec);
            }
        }
        RemoveTemporary();
        return done;
    }

    void Discard() override {
        out_.Close();
        const std::lock_guard<std::mutex> lock(temporaries_->mutex);
        RemoveTemporary();
    }

    // Under the lock. Gone already after a rename or a stop.
    void RemoveTemporary() {
        if (temporaries_->live.erase(temp_) == 0) return;
        std::error_code ec;
        fs::remove(temp_, ec);
    }

    fs::path temp_;
    FileDescriptor out_;
    std::string pending_;
    std::shared_ptr<Temporaries> temporaries_;
};

// Lines held until Close, then written into the target itself; the old
// bytes are written back when the new ones cannot be, and a target made for
// this save is removed again.
class InPlaceFile final : public SimFileBase {
public:
    InPlaceFile(fs::path target, bool created, std::string first, TextEncoding encoding, Transcript* transcript,
                FaultPlan* faults)
        : SimFileBase(std::move(target), encoding, transcript, faults), created_(created), bytes_(std::move(first)) {}

    ~InPlaceFile() override {
        if (!closed()) Discard();
    }

private:
    Status Write(const std::string& bytes) override {
        bytes_ += bytes;
        return {};
    }

    Status Commit() override {
        if (Refused(Look(target_))) {
            Discard();
            return kErrPathFileAccess;
        }
        FileDescriptor file(OpenFile(target_, kReadWrite | kNoFollow));
        if (!file.valid()) {
            const Error error = FromErrno(errno);
            Discard();
            return error;
        }
        std::optional<std::string> old;
        if (!created_) old = ReadAll(file.get());
        Status written = Rewrite(file.get(), bytes_);
        if (!written && old) static_cast<void>(Rewrite(file.get(), *old));
        if (!file.Close() && written) written = FromErrno(errno);
        if (!written) Discard();
        return written;
    }

    static std::optional<std::string> ReadAll(int fd) {
        std::string old;
        char buffer[65536];
        for (;;) {
            const long long got = ReadSome(fd, buffer, sizeof buffer);
            if (got < 0) return std::nullopt;
            if (got == 0) return old;
            old.append(buffer, static_cast<std::size_t>(got));
        }
    }

    static Status Rewrite(int fd, std::string_view bytes) {
        if (!Rewind(fd)) return FromErrno(errno);
        if (Status s = WriteAll(fd, bytes); !s) return s;
        if (!Truncate(fd, bytes.size())) return FromErrno(errno);
        return {};
    }

    void Discard() override {
        if (!created_) return;
        std::error_code ec;
        fs::remove(target_, ec);
    }

    bool created_;
    std::string bytes_;
};

// Each line added to the target's end as it is written.
class AppendingFile final : public SimFileBase {
public:
    AppendingFile(fs::path target, FileDescriptor out, TextEncoding encoding, Transcript* transcript,
                  FaultPlan* faults)
        : SimFileBase(std::move(target), encoding, transcript, faults), out_(std::move(out)) {}

private:
    Status Write(const std::string& bytes) override { return WriteAll(out_.get(), bytes); }

    Status Commit() override {
        if (!out_.Close()) return FromErrno(errno);
        return {};
    }

    // What was appended stays: a log keeps the lines of a run that failed.
    void Discard() override { out_.Close(); }

    FileDescriptor out_;
};

// The reason a name cannot be made as a folder, or nothing.
std::optional<Error> FolderRefusal(const fs::path& path, const std::error_code& ec) {
    std::error_code probe;
    if (fs::is_directory(path, probe)) return std::nullopt;
    // Something that is not a folder is there.
    if (fs::exists(fs::symlink_status(path, probe))) return kErrPathFileAccess;
    return ec ? FromSystem(ec) : kErrPathNotFound;
}

}  // namespace

SimTextFiles::SimTextFiles(fs::path base, Transcript* transcript, FaultPlan* faults,
                           TemporaryFileNames temporaryNames)
    : base_(std::move(base)),
      transcript_(transcript),
      faults_(faults),
      temporaryNames_(temporaryNames ? std::move(temporaryNames) : TemporaryFileNames(TemporaryName)),
      temporaries_(std::make_shared<Temporaries>()) {}

SimTextFiles::~SimTextFiles() = default;

fs::path SimTextFiles::Resolve(std::string_view path) const {
    const fs::path p = PathFromUtf8(path);
    return p.is_absolute() ? p : base_ / p;
}

void SimTextFiles::RemoveTemporaryFiles() { temporaries_->RemoveAll(); }

Result<std::string> SimTextFiles::MakeFolder(std::string_view path) {
    if (path.empty()) return kErrPathNotFound;
    if (path.find('\0') != std::string_view::npos) return kErrBadFileName;
    std::error_code ec;
    fs::path full = fs::absolute(Resolve(path), ec);
    if (ec) return FromSystem(ec);
    full.make_preferred();
    // "out/" is the folder "out".
    while (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
    fs::create_directories(full, ec);
    if (std::optional<Error> refused = FolderRefusal(full, ec)) return *refused;
    return ToUtf8(full);
}

Result<std::unique_ptr<ITextFile>> SimTextFiles::Open(std::string_view path, const TextFileOptions& options) {
    if (transcript_ != nullptr) transcript_->Line("file open " + Transcript::Escape(path));
    if (faults_ != nullptr) {
        if (auto e = faults_->Call("Open", "File")) return *e;
    }
    if (path.empty()) return kErrPathNotFound;
    // The system would see the path end at the NUL: another file than the one asked for.
    if (path.find('\0') != std::string_view::npos) return kErrBadFileName;
    const fs::path target = Resolve(path);
    if (!target.has_filename()) return kErrPathFileAccess;
    std::error_code ec;
    const fs::path folder = target.parent_path();
    if (options.makeFolder && !folder.empty()) {
        fs::create_directories(folder, ec);
        if (std::optional<Error> refused = FolderRefusal(folder, ec)) return *refused;
    }
    if (!folder.empty() && !fs::is_directory(folder, ec)) return kErrPathNotFound;

    // Everything that would make the save fail is found out now, before a
    // line is written, and leaves nothing behind.
    const Entry entry = Look(target);
    if (Refused(entry)) return kErrPathFileAccess;
    if (entry.error == 0) {
        // Opened and closed again unchanged: whether this user may write it.
        FileDescriptor probe(OpenFile(target, kWrite | kNoFollow));
        if (!probe.valid()) return FromErrno(errno);
    } else if (entry.error != ENOENT) {
        return FromErrno(entry.error);
    }
    const bool exists = entry.error == 0;

    if (options.mode == TextFileMode::Append) {
        FileDescriptor out(OpenFile(target, kWrite | kAppend | kCreate | kNoFollow));
        if (!out.valid()) return exists ? FromErrno(errno) : NewFileError(errno);
        return std::unique_ptr<ITextFile>(
            std::make_unique<AppendingFile>(target, std::move(out), options.encoding, transcript_, faults_));
    }

    // In the target's folder, so that it replaces the target on the same file system.
    int refused = EEXIST;
    {
        const std::lock_guard<std::mutex> lock(temporaries_->mutex);
        if (temporaries_->stopped) return kErrPathFileAccess;
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            const std::string name = temporaryNames_(attempt);
            if (!IsUsableTemporaryName(name)) break;
            fs::path temp = folder / PathFromUtf8(name);
            FileDescriptor out(OpenFile(temp, kWrite | kCreateNew | kNoFollow));
            if (!out.valid()) {
                refused = errno;
                if (refused == EEXIST) continue;
                break;
            }
            temporaries_->live.insert(temp);
            auto file = std::make_unique<ReplacingFile>(target, std::move(temp), std::move(out), FirstBytes(options),
                                                        options.encoding, temporaries_, transcript_, faults_);
            return std::unique_ptr<ITextFile>(std::move(file));
        }
    }
    if (!options.inPlaceFallback) return NewFileError(refused);

    // No temporary file here: the target itself, at Close.
    if (!exists) {
        FileDescriptor made(OpenFile(target, kWrite | kCreateNew | kNoFollow));
        if (!made.valid()) return NewFileError(errno);
    }
    return std::unique_ptr<ITextFile>(
        std::make_unique<InPlaceFile>(target, !exists, FirstBytes(options), options.encoding, transcript_, faults_));
}

}  // namespace quorvel::sim
