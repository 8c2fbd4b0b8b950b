// Text file output for the saved report: lines ended by CR LF, written in the
// system's ANSI code page. The file layer writes into a temporary file beside
// the target and puts it in place of the target at Close, and only when every
// line was written: a failed save never destroys the previous file.
#pragma once

#include <memory>
#include <string_view>

#include "platform/Result.h"

namespace quorvel {

class ITextFile {
public:
    // Destroyed without a successful Close: the target is left as it was.
    virtual ~ITextFile() = default;
    // Writes text (UTF-8) then CR LF.
    virtual Status WriteLine(std::string_view text) = 0;
    // Replaces the target when every WriteLine succeeded; else discards the
    // temporary file. Fails when the file cannot be put in place.
    virtual Status Close() = 0;
};

class ITextFiles {
public:
    virtual ~ITextFiles() = default;
    // Open for output: created if missing, replaced at Close if present.
    virtual Result<std::unique_ptr<ITextFile>> OpenForOutput(std::string_view path) = 0;
};

}  // namespace quorvel
