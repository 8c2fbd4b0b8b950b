// The real printer, save dialog and report file, for Quorvel.exe.
#pragma once

#include <memory>

#include "platform/Printer.h"
#include "platform/SaveDialog.h"
#include "platform/TextFile.h"

namespace quorvel::win32 {

// The default printer through GDI.
std::unique_ptr<IPrinter> CreatePrinter();
// GetSaveFileNameW, owned by the given window (an HWND; may be null).
std::unique_ptr<ISaveDialog> CreateSaveDialog(void* ownerWindow);
// Report files in the system's ANSI code page, CR LF, by the rules of platform/TextFile.h.
// temporaryNames: see platform/TextFile.h; empty for the layer's own.
std::unique_ptr<ITextFiles> CreateTextFiles(TemporaryFileNames temporaryNames = {});

}  // namespace quorvel::win32
