// The substitute report file layer: real files under a base folder, in
// Windows-1252 with CR LF, kept to the rules of platform/TextFile.h as the
// Windows layer keeps them: a temporary file created exclusively beside the
// target replaces it at Close (keeping its permissions), the target is
// written in place where no temporary file can be made, and a failed save
// leaves what was on disk as it was. A read-only target (no write permission
// for anyone, as Windows shows a read-only file) is refused at open. Records
// "file open PATH" and "file close"; Open, Write and Close may fail by the
// fault plan (control "File").
#pragma once

#include <filesystem>
#include <memory>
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

    Result<std::unique_ptr<ITextFile>> OpenForOutput(std::string_view path) override;

    // The file a program path names on this machine.
    std::filesystem::path Resolve(std::string_view path) const;

private:
    std::filesystem::path base_;
    Transcript* transcript_;
    FaultPlan* faults_;
    TemporaryFileNames temporaryNames_;
};

}  // namespace quorvel::sim
