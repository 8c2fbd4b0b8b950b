// Text file output for every file the program writes: the saved report and
// the sweep's report files (the system's ANSI code page), the CSV, the log and
// the list of changes (UTF-8); lines ended by CR LF.
//
// What every implementation guarantees:
// - OpenForOutput checks everything it can before a line is written: a path
//   holding a NUL, a name the file system cannot hold (too long, forbidden
//   characters), a folder that does not exist, a target that is a folder,
//   read-only or a link (a symbolic link, junction or other reparse point),
//   or, on Windows, a device or a file held by another program, are refused
//   there with the platform's reason, and nothing on disk changes. Nothing is
//   ever written through a link, and what a link points to is never moved or
//   changed. No name is probed by creating it.
// - Replace (every kind but the log): the lines go to a temporary file beside
//   the target, created exclusively under a name of its own (`~qv*.tmp`; no
//   existing file is ever overwritten) when the file is opened, so a path
//   that cannot be written is known before the content is made. At Close it
//   takes the target's place, only when every line was written. The target
//   keeps what the system keeps for a replaced file: on Windows its
//   attributes, security and streams (Wine drops the hidden attribute), in
//   the substitute its permission bits.
// - Where no temporary file can be made beside the target (the folder lets the
//   user write the file but not create new ones, or the temporary's path would
//   be too long), the window's Save alone (`inPlaceFallback`) holds the lines
//   until Close and then writes them into the target itself, writing the
//   previous bytes back if that fails; every other kind is refused at open
//   with the reason the temporary file could not be made.
// - A save that fails, or is dropped without Close, leaves the previous file
//   as it was, and neither a temporary file nor a new target behind it. (One
//   exception, on Windows: when the system has already moved the old file
//   away and cannot move the new one in, the temporary file is kept, as the
//   only copy of the lines.)
// - Append (the log): the target is opened (made when missing) and each line
//   is added at its end as it is written, in one write, so that the lines of
//   a run that ends early are there.
// - RemoveTemporaryFiles (the stop path of a run: Ctrl+C, SIGINT, SIGTERM)
//   removes the temporary file of every file still open for replacing; from
//   then on the layer replaces nothing (Close and OpenForOutput fail for the
//   replacing kinds), while a file already put in place stays and the log may
//   still be appended to. A temporary file is removed at once, or on Windows,
//   while it is still open, when its handle is closed (at the latest when the
//   process ends). Safe to call from any thread but a signal handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace quorvel {

enum class TextEncoding {
    Ansi,  // the system's ANSI code page; a letter it lacks as its default character
    Utf8,  // the text as it stands
};

enum class TextFileMode {
    Replace,  // written beside the target, put in its place at Close
    Append,   // added at the target's end as each line is written
};

// How one kind of file is written. The byte-order mark is the layer's: it
// comes before the first line, so callers write only their lines.
struct TextFileOptions {
    TextEncoding encoding = TextEncoding::Ansi;
    TextFileMode mode = TextFileMode::Replace;
    bool byteOrderMark = false;    // UTF-8 only: EF BB BF at the start of a replaced file
    bool inPlaceFallback = false;  // see above: the window's Save alone
    bool makeFolder = false;       // the target's folder is made (with its parents) when missing, as MakeFolder
};

// The kinds of file the program writes.
inline constexpr TextFileOptions kSavedReportFile{.inPlaceFallback = true};  // the window's Save
inline constexpr TextFileOptions kReportFile{};                                // a sweep's report files
inline constexpr TextFileOptions kCsvFile{  // --csv, --changes
    .encoding = TextEncoding::Utf8, .byteOrderMark = true, .makeFolder = true};
inline constexpr TextFileOptions kLogFile{  // --log
    .encoding = TextEncoding::Utf8, .mode = TextFileMode::Append, .makeFolder = true};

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

    // Open for output: created if missing; replaced at Close, or appended to.
    Result<std::unique_ptr<ITextFile>> OpenForOutput(std::string_view path,
                                                     const TextFileOptions& options = kSavedReportFile) {
        return Open(path, options);
    }

    // Makes the folder path names, with its parents, when missing (a folder
    // that is there, or a link to one, is taken as it is), and returns its full
    // path (UTF-8, no separator at the end but a root's). On Windows a UNC path
    // (\\SERVER\SHARE\...) is one, a \\?\ path is taken as it is, a device path
    // (\\.\...) is refused.
    virtual Result<std::string> MakeFolder(std::string_view path) = 0;

    // See above: for a run that is stopped.
    virtual void RemoveTemporaryFiles() = 0;

protected:
    virtual Result<std::unique_ptr<ITextFile>> Open(std::string_view path, const TextFileOptions& options) = 0;
};

// Names for the temporary file beside a target (a file name, UTF-8, no
// folder), asked for with attempt 0, 1, ... until one can be created. The
// implementations have their own; tests give names that cannot be made.
using TemporaryFileNames = std::function<std::string(int attempt)>;

// How many names a layer asks for before it gives up on a temporary file; an
// empty name, or one holding a NUL, ends the attempts sooner.
inline constexpr int kTemporaryNameAttempts = 16;
inline bool IsUsableTemporaryName(std::string_view name) {
    return !name.empty() && name.find('\0') == std::string_view::npos;
}

// The implementations' own names, "~qvXXXXXXXXYYYY.tmp": short, so that it
// fits wherever the target's own name does, as often as can be. `seed` is the
// layer's (time, process); a counter shared by every caller makes the rest.
std::string DefaultTemporaryName(std::uint64_t seed, int attempt);

}  // namespace quorvel
