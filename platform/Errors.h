// Every failure the program reports, with the number, description and source
// its message box shows. Both platform layers and the window take their
// failures from this one table, so the substitute cannot drift from the real
// program in a number or a word.
#pragma once

#include <cstdint>

#include "platform/Result.h"

namespace quorvel {

// The component a failure names: the program (its window, controls, printer
// and files) or the save dialog.
inline constexpr const char kSourceProgram[] = "Quorvel";
inline constexpr const char kSourceCommonDialog[] = "CommonDialog";

// The number ShowSave fails with when the user cancels and CancelError is set.
inline constexpr std::int32_t kCdlCancel = 32755;
// The dialog's other failures: this base minus its extended error code.
inline constexpr std::int32_t kCdlErrorBase = 32767;

// number, description, source
inline const Error kErrOutOfMemory{7, "Out of memory", kSourceProgram};
inline const Error kErrSubscriptOutOfRange{9, "Subscript out of range", kSourceProgram};
inline const Error kErrInternal{51, "Internal error", kSourceProgram};
inline const Error kErrBadFileName{52, "Bad file name or number", kSourceProgram};
inline const Error kErrFileNotFound{53, "File not found", kSourceProgram};
inline const Error kErrDeviceIo{57, "Device I/O error", kSourceProgram};
inline const Error kErrDiskFull{61, "Disk full", kSourceProgram};
inline const Error kErrTooManyFiles{67, "Too many files", kSourceProgram};
inline const Error kErrPermissionDenied{70, "Permission denied", kSourceProgram};
inline const Error kErrPathFileAccess{75, "Path/File access error", kSourceProgram};
inline const Error kErrPathNotFound{76, "Path not found", kSourceProgram};
inline const Error kErrObjectUnloaded{364, "Object was unloaded", kSourceProgram};
inline const Error kErrInvalidPropertyValue{380, "Invalid property value", kSourceProgram};
inline const Error kErrInvalidArrayIndex{381, "Invalid property array index", kSourceProgram};
inline const Error kErrPrinter{482, "Printer error", kSourceProgram};
inline const Error kErrCancel{kCdlCancel, "Cancel was selected.", kSourceCommonDialog};

// A failure of the table's number and source with a description of its own
// (an internal error carries what went wrong).
inline Error WithDescription(Error error, std::string description) {
    error.description = std::move(description);
    return error;
}

}  // namespace quorvel
