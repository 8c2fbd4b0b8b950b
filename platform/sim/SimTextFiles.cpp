#include "platform/sim/SimTextFiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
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
#include <unistd.h>
#endif

#include "platform/Errors.h"
#include "platform/Text.h"

namespace quorvel::sim {
namespace {

namespace fs = std::filesystem;

// A system error as the file error the Windows layer gives for its own code.
struct ErrorRow {
    std::errc code;
    const Error* error;
};
const ErrorRow kErrors[] = {
    {std::errc::filename_too_long, &kErrBadFileName},        {std::errc::invalid_argument, &kErrBadFileName},
    {std::errc::no_such_file_or_directory, &kErrPathNotFound}, {std::errc::not_a_directory, &kErrPathNotFound},
    {std::errc::no_space_on_device, &kErrDiskFull},
};

Error FromSystem(std::error_code ec) {
    for (const ErrorRow& row : kErrors) {
        if (ec == row.code) return *row.error;
    }
    return kErrPathFileAccess;
}

// Creating a new file in a folder that exists: "not found" can only be the
// name (Wine says so for a name longer than the file system holds).
Error NewFileError(std::error_code ec) {
    return ec == std::errc::no_such_file_or_directory ? kErrBadFileName : FromSystem(ec);
}

std::error_code LastSystemError() { return {errno, std::generic_category()}; }

fs::path FromUtf8(std::string_view s) {
    std::u8string u8;
    u8.reserve(s.size());
    for (const char c : s) u8.push_back(static_cast<char8_t>(c));
    return fs::path(u8);
}

std::string DefaultTemporaryName(int attempt) {
    static std::atomic<std::uint32_t> counter{0};
    const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char name[32];
    std::snprintf(name, sizeof name, "~qv%08x%04x.tmp", static_cast<unsigned>(clock & 0xffffffffu),
                  static_cast<unsigned>((++counter + static_cast<std::uint32_t>(attempt)) & 0xffffu));
    return name;
}

// Owns a C stream.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a new file for writing, only when no file of that name exists:
// the one way to be sure nothing of the user's is overwritten.
FilePtr CreateExclusive(const fs::path& path, std::error_code& ec) {
    int fd = -1;
#if defined(_MSC_VER)
    _wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
#elif defined(_WIN32)
    fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
        ec = LastSystemError();
        return nullptr;
    }
#if defined(_WIN32)
    std::FILE* f = _fdopen(fd, "wb");
    if (f == nullptr) _close(fd);
#else
    std::FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) ::close(fd);
#endif
    if (f == nullptr) ec = LastSystemError();
    return FilePtr(f);
}

// A Windows read-only file shows as one nobody may write.
bool IsReadOnly(const fs::file_status& status) {
    using fs::perms;
    return (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

std::string LineBytes(std::string_view text) { return Utf8ToCp1252(text) + "\r\n"; }

// What the text file objects share: the transcript, the faults and the
// record of the first failure, which decides whether the target changes.
class SimFileBase : public ITextFile {
public:
    SimFileBase(fs::path target, Transcript* transcript, FaultPlan* faults)
        : target_(std::move(target)), transcript_(transcript), faults_(faults) {}

    Status WriteLine(std::string_view text) final {
        if (closed_) return kErrBadFileName;
        if (faults_ != nullptr) {
            if (auto e = faults_->Call("Write", "File")) return Remember(*e);
        }
        if (Status s = Write(LineBytes(text)); !s) return Remember(s.error());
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

    Transcript* transcript_;
    FaultPlan* faults_;
    std::optional<Error> failure_;
    bool closed_ = false;
};

// Lines streamed into a temporary file that replaces the target at Close.
class ReplacingFile final : public SimFileBase {
public:
    ReplacingFile(fs::path target, fs::path temp, FilePtr out, Transcript* transcript, FaultPlan* faults)
        : SimFileBase(std::move(target), transcript, faults), temp_(std::move(temp)), out_(std::move(out)) {}

    ~ReplacingFile() override {
        if (!closed()) Discard();
    }

private:
    Status Write(const std::string& bytes) override {
        if (std::fwrite(bytes.data(), 1, bytes.size(), out_.get()) != bytes.size()) {
            const std::error_code ec = LastSystemError();
            std::clearerr(out_.get());
            return ec ? FromSystem(ec) : kErrDiskFull;
        }
        return {};
    }

    Status Commit() override {
        errno = 0;
        const bool flushed = std::fflush(out_.get()) == 0;
        const bool closed = std::fclose(out_.release()) == 0;
        if (!flushed || !closed) {
            const std::error_code ec = LastSystemError();
            RemoveTemporary();
            return ec ? FromSystem(ec) : kErrDiskFull;
        }
        std::error_code ec;
        const fs::file_status old = fs::status(target_, ec);
        // Windows refuses to replace a read-only file.
        if (!ec && fs::is_regular_file(old) && IsReadOnly(old)) {
            RemoveTemporary();
            return kErrPathFileAccess;
        }
        // A rename makes a new file: give it what the old one let people do.
        if (!ec && fs::is_regular_file(old)) fs::permissions(temp_, old.permissions(), fs::perm_options::replace, ec);
        ec.clear();
        fs::rename(temp_, target_, ec);
        if (ec) {
            RemoveTemporary();
            return FromSystem(ec);
        }
        return {};
    }

    void Discard() override {
        out_.reset();
        RemoveTemporary();
    }

    void RemoveTemporary() {
        std::error_code ec;
        fs::remove(temp_, ec);
    }

    fs::path temp_;
    FilePtr out_;
};

// Lines held until Close, then written into the target itself; the old
// bytes are written back when the new ones cannot be, and a target made for
// this save is removed again.
class InPlaceFile final : public SimFileBase {
public:
    InPlaceFile(fs::path target, bool created, Transcript* transcript, FaultPlan* faults)
        : SimFileBase(std::move(target), transcript, faults), created_(created) {}

    ~InPlaceFile() override {
        if (!closed()) Discard();
    }

private:
    Status Write(const std::string& bytes) override {
        bytes_ += bytes;
        return {};
    }

    Status Commit() override {
        std::error_code ec;
        if (const fs::file_status status = fs::status(target_, ec); !ec && IsReadOnly(status)) {
            Discard();
            return kErrPathFileAccess;
        }
        std::optional<std::string> old;
        if (!created_) {
            std::ifstream in(target_, std::ios::binary);
            if (in) old = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (Rewrite(bytes_)) return {};
        if (old) static_cast<void>(Rewrite(*old));
        Discard();
        return kErrPathFileAccess;
    }

    bool Rewrite(const std::string& bytes) {
        {
            std::fstream out(target_, std::ios::in | std::ios::out | std::ios::binary);
            if (!out) return false;
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) return false;
        }
        std::error_code ec;
        fs::resize_file(target_, bytes.size(), ec);
        return !ec;
    }

    void Discard() override {
        if (!created_) return;
        std::error_code ec;
        fs::remove(target_, ec);
    }

    bool created_;
    std::string bytes_;
};

}  // namespace

SimTextFiles::SimTextFiles(fs::path base, Transcript* transcript, FaultPlan* faults,
                           TemporaryFileNames temporaryNames)
    : base_(std::move(base)),
      transcript_(transcript),
      faults_(faults),
      temporaryNames_(temporaryNames ? std::move(temporaryNames) : TemporaryFileNames(DefaultTemporaryName)) {}

fs::path SimTextFiles::Resolve(std::string_view path) const {
    const fs::path p = FromUtf8(path);
    return p.is_absolute() ? p : base_ / p;
}

Result<std::unique_ptr<ITextFile>> SimTextFiles::OpenForOutput(std::string_view path) {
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
    if (!folder.empty() && !fs::is_directory(folder, ec)) return kErrPathNotFound;

    // Everything that would make the save fail is found out now, before a
    // line is written, and leaves nothing behind.
    const fs::file_status status = fs::status(target, ec);
    const bool exists = fs::exists(status);
    if (exists) {
        if (fs::is_directory(status) || (fs::is_regular_file(status) && IsReadOnly(status))) return kErrPathFileAccess;
        std::fstream probe(target, std::ios::in | std::ios::out | std::ios::binary);
        if (!probe) return kErrPathFileAccess;
    } else if (ec && ec != std::errc::no_such_file_or_directory) {
        return FromSystem(ec);
    } else {
        // The name must fit the file system and the folder take a new file.
        ec.clear();
        if (!CreateExclusive(target, ec)) return NewFileError(ec);
        fs::remove(target, ec);
    }

    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = temporaryNames_(attempt);
        if (name.empty() || name.find('\0') != std::string::npos) break;
        fs::path temp = folder / FromUtf8(name);
        ec.clear();
        if (FilePtr out = CreateExclusive(temp, ec)) {
            return std::unique_ptr<ITextFile>(
                std::make_unique<ReplacingFile>(target, std::move(temp), std::move(out), transcript_, faults_));
        }
        if (ec != std::errc::file_exists) break;
    }

    // No temporary file here: the target itself, at Close.
    if (!exists) {
        ec.clear();
        if (!CreateExclusive(target, ec)) return NewFileError(ec);
    }
    return std::unique_ptr<ITextFile>(std::make_unique<InPlaceFile>(target, !exists, transcript_, faults_));
}

}  // namespace quorvel::sim
