// Text file output for the saved report: lines ended by CR LF, written in the
// system's ANSI code page.
//
// What every implementation guarantees:
// - OpenForOutput checks everything it can before a line is written: a path
//   holding a NUL, a name the file system cannot hold (too long, forbidden
//   characters), a folder that does not exist, a target that is a folder or
//   read-only (or, on Windows, a device or held by another program) are
//   refused there, and nothing on disk changes.
// - The lines go to a temporary file beside the target, created under a name
//   of its own that no existing file has (nothing of the user's is ever
//   overwritten), and at Close it takes the target's place. The target keeps
//   what the system keeps for a replaced file: on Windows its attributes,
//   security and streams (Wine drops the hidden attribute), in the
//   substitute its permission bits.
// - Where no temporary file can be made beside the target (the folder lets the
//   user write the file but not create new ones, or the temporary's path would
//   be too long), the lines are held until Close and then written into the
//   target itself; if that fails, the previous bytes are written back.
// - A save that fails, or is dropped without Close, leaves the previous file
//   as it was, and neither a temporary file nor a new target behind it. (One
//   exception, on Windows: when the system has already moved the old file
//   away and cannot move the new one in, the temporary file is kept, as the
//   only copy of the lines.)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace quorvel {

class ITextFile {
public:
    // Destroyed without a successful Close: the target is left as it was.
    virtual ~ITextFile() = default;
    // Writes text (UTF-8) then CR LF. After a failed line the target is not
    // replaced at Close, but the following lines may still be written.
    virtual Status WriteLine(std::string_view text) = 0;
    // Puts the lines in place when every WriteLine succeeded; else leaves the
    // target as it was and fails with the first failure. A second Close fails.
    virtual Status Close() = 0;
};

class ITextFiles {
public:
    virtual ~ITextFiles() = default;
    // Open for output: created if missing, replaced at Close if present.
    virtual Result<std::unique_ptr<ITextFile>> OpenForOutput(std::string_view path) = 0;
};

// Names for the temporary file beside a target (a file name, UTF-8, no
// folder), asked for with attempt 0, 1, ... until one can be created. The
// implementations have their own; tests give names that cannot be made.
using TemporaryFileNames = std::function<std::string(int attempt)>;

}  // namespace quorvel
