// The substitute file layer: real files under a base folder, kept to the
// rules of platform/TextFile.h as the Windows layer keeps them. Reports are in
// Windows-1252, the UTF-8 kinds as they stand, all with CR LF. A temporary
// file created exclusively beside the target replaces it at Close (keeping its
// permissions); a read-only target (no write permission for anyone, as Windows
// shows a read-only file), a folder, a link or any other file that is not a
// regular one is refused at open, and links are never followed (O_NOFOLLOW,
// lstat). Records "file open PATH" and "file close"; Open, Write and Close of
// every kind of file may fail by the fault plan (control "File").
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/TextFile.h"
#include "platform/sim/SimFaults.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {

class SimTextFiles : public ITextFiles {
public:
    // Relative paths are taken from base. temporaryNames: see TextFile.h;
    // empty for the layer's own.
    explicit SimTextFiles(std::filesystem::path base = ".", Transcript* transcript = nullptr,
                          FaultPlan* faults = nullptr, TemporaryFileNames temporaryNames = {});
    ~SimTextFiles() override;

    Result<std::string> MakeFolder(std::string_view path) override;
    void RemoveTemporaryFiles() override;

    // The file a program path names on this machine.
    std::filesystem::path Resolve(std::string_view path) const;

    // The temporary files of open replacing saves (shared with them).
    class Temporaries;

protected:
    Result<std::unique_ptr<ITextFile>> Open(std::string_view path, const TextFileOptions& options) override;

private:
    std::filesystem::path base_;
    Transcript* transcript_;
    FaultPlan* faults_;
    TemporaryFileNames temporaryNames_;
    std::shared_ptr<Temporaries> temporaries_;
};

}  // namespace quorvel::sim
