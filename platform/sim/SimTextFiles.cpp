#include "platform/sim/SimTextFiles.h"

#include <fstream>
#include <system_error>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace quorvel::sim {
namespace {

namespace fs = std::filesystem;

fs::path FromUtf8(std::string_view s) {
    std::u8string u8;
    u8.reserve(s.size());
    for (const char c : s) u8.push_back(static_cast<char8_t>(c));
    return fs::path(u8);
}

class SimTextFile : public ITextFile {
public:
    SimTextFile(fs::path target, fs::path temp, std::ofstream out, Transcript* transcript,
                FaultPlan* faults)
        : target_(std::move(target)),
          temp_(std::move(temp)),
          out_(std::move(out)),
          transcript_(transcript),
          faults_(faults) {}

    ~SimTextFile() override {
        if (!closed_) Discard();
    }

    Status WriteLine(std::string_view text) override {
        if (faults_ != nullptr) {
            if (auto e = faults_->Call("Write", "File")) {
                complete_ = false;
                return *e;
            }
        }
        const std::string bytes = Utf8ToCp1252(text) + "\r\n";
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out_) {
            complete_ = false;
            out_.clear();
            return kErrDiskFull;
        }
        return {};
    }

    Status Close() override {
        if (transcript_ != nullptr) transcript_->Line("file close");
        closed_ = true;
        if (faults_ != nullptr) {
            if (auto e = faults_->Call("Close", "File")) {
                Discard();
                return *e;
            }
        }
        out_.close();
        if (!out_) complete_ = false;
        if (!complete_) {
            Discard();
            return {};
        }
        std::error_code ec;
        fs::rename(temp_, target_, ec);
        if (ec) {
            // Some platforms refuse to rename over an existing file.
            std::error_code removed;
            if (fs::is_regular_file(target_, removed) && fs::remove(target_, removed)) {
                ec.clear();
                fs::rename(temp_, target_, ec);
            }
        }
        if (ec) {
            Discard();
            return kErrPathFileAccess;
        }
        return {};
    }

private:
    void Discard() {
        if (out_.is_open()) out_.close();
        std::error_code ec;
        fs::remove(temp_, ec);
    }

    fs::path target_;
    fs::path temp_;
    std::ofstream out_;
    Transcript* transcript_;
    FaultPlan* faults_;
    bool complete_ = true;
    bool closed_ = false;
};

}  // namespace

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
    const fs::path target = Resolve(path);
    std::error_code ec;
    const fs::path folder = target.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) return kErrPathNotFound;
    if (fs::is_directory(target, ec)) return kErrPathFileAccess;
    fs::path temp = target;
    temp += FromUtf8(".quorvel-tmp");
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return kErrPermissionDenied;
    return std::unique_ptr<ITextFile>(
        std::make_unique<SimTextFile>(target, std::move(temp), std::move(out), transcript_, faults_));
}

}  // namespace quorvel::sim
