// The program's start: COM, the real platform's objects, the window hidden,
// the window's start-up, then the window shown and its message loop. The
// process ends with the loop, when the window is gone.
#include <memory>

#include "platform/win32/Win32Platform.h"
#include "platform/win32/WinUi.h"
#include "platform/win32/WinWindow.h"
#include "ui/frmQuorvel.h"

int main() {
    using namespace quorvel;

    // Before every object that may hold a COM pointer, and gone after them.
    // A failed initialisation leaves WMI unreachable, which the inventory
    // turns into empty rows; the window still works.
    win32::ComInit com;

    win32::WinWindow window;
    if (!window.Create()) return 1;

    std::unique_ptr<IWmiScripting> wmi = win32::CreateWmiScripting();
    std::unique_ptr<INetApi> net = win32::CreateNetApi();
    std::unique_ptr<IPrinter> printer = win32::CreatePrinter();
    std::unique_ptr<ISaveDialog> dialog = win32::CreateSaveDialog(window.Handle());
    std::unique_ptr<ITextFiles> files = win32::CreateTextFiles();
    if (!wmi || !net || !printer || !dialog || !files) return 1;

    frmQuorvel form(FormPlatform{window.View(), *printer, *dialog, *files, *net, *wmi, win32::ReadUserLocale()});
    window.SetEvents(win32::WindowEvents{
        [&form] { form.lstComputers_Click(); },
        [&form] { form.lstComputers_DblClick(); },
        [&form] { form.cmdExecute_Click(); },
        [&form] { form.cmdPrint_Click(); },
        [&form] { form.cmdSave_Click(); },
        [&form] { form.cmdExit_Click(); },
    });

    // The start-up's network queries run before the window first appears.
    form.Form_Load();
    window.Show();
    return window.RunMessageLoop();
}
