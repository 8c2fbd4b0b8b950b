// The printer contract against the GDI printer on the default printer (under
// Wine, CUPS' cups-pdf queue). The suite's documents are dropped when the
// printer is destroyed, so no PDF is written.
#include <windows.h>

#include <winspool.h>

#include "tests/platform/PrinterContract.h"

#include "platform/win32/WinUi.h"

namespace quorvel::contract {
namespace {

class WinPrinterEnv {
public:
    bool Ready() const {
        DWORD size = 0;
        GetDefaultPrinterW(nullptr, &size);
        return size > 0;
    }
    IPrinter& Printer() { return *printer_; }

private:
    std::unique_ptr<IPrinter> printer_ = win32::CreatePrinter();
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, PrinterContract, WinPrinterEnv);

}  // namespace
}  // namespace quorvel::contract
