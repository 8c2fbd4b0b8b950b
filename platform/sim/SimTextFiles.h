// The substitute report file layer: real files under a base folder, in
// Windows-1252 with CR LF. Output goes to a temporary file beside the target,
// which replaces the target at Close only when every line was written, so a
// failed save leaves what was on disk as it was. Records "file open PATH"
// and "file close"; Open, Write and Close may fail by the fault plan
// (control "File").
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
    // Relative paths are taken from base.
    explicit SimTextFiles(std::filesystem::path base = ".", Transcript* transcript = nullptr,
                          FaultPlan* faults = nullptr)
        : base_(std::move(base)), transcript_(transcript), faults_(faults) {}

    Result<std::unique_ptr<ITextFile>> OpenForOutput(std::string_view path) override;

    // The file a program path names on this machine.
    std::filesystem::path Resolve(std::string_view path) const;

private:
    std::filesystem::path base_;
    Transcript* transcript_;
    FaultPlan* faults_;
};

}  // namespace quorvel::sim
