// The save dialog contract against the real dialog (GetSaveFileNameW), which
// a helper thread answers as a user would: it types into the file-name box
// and presses Save or Cancel.
#include <windows.h>

#include "tests/platform/SaveDialogContract.h"

#include <cstdlib>

#include "platform/win32/WinHandles.h"
#include "platform/win32/WinUi.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel::contract {
namespace {

using win32::Narrow;
using win32::Widen;

// Returns null when the dialog has neither control; OurDialog then passes the dialog over and
// AnswerDialog looks again later.
HWND FileNameBox(HWND dialog) {
    HWND box = GetDlgItem(dialog, 0x47c);  // the combo box of the Explorer-style dialog
    return box != nullptr ? box : GetDlgItem(dialog, 0x480);
}

// The shown dialog of this process with that title (another program's dialog
// of the same title is left alone).
HWND OurDialog(const std::wstring& title) {
    // Each search starts behind the dialog just rejected, so another program's dialog of the same
    // title does not hide ours.
    for (HWND dialog = FindWindowExW(nullptr, nullptr, L"#32770", title.c_str()); dialog != nullptr;
         dialog = FindWindowExW(nullptr, dialog, L"#32770", title.c_str())) {
        DWORD pid = 0;
        GetWindowThreadProcessId(dialog, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(dialog) && FileNameBox(dialog) != nullptr) return dialog;
    }
    return nullptr;
}

// Shared by Show and the answering thread without a lock: Show fills answer before the thread
// starts and reads found only after the thread has ended.
struct PendingAnswer {
    DialogAnswer answer;
    bool found = false;
};

DWORD WINAPI AnswerDialog(void* param) {
    auto& pending = *static_cast<PendingAnswer*>(param);
    const std::wstring title = Widen(kSaveTitle);
    // The dialog has 30 seconds to appear, looked for about every 20 ms. After that the thread
    // gives up and found stays false, which Show reports as a test failure.
    const ULONGLONG end = GetTickCount64() + 30000;
    HWND dialog = nullptr;
    while (dialog == nullptr && GetTickCount64() < end) {
        dialog = OurDialog(title);
        if (dialog == nullptr) Sleep(20);
    }
    if (dialog == nullptr) return 1;
    pending.found = true;
    if (!pending.answer.cancel) {
        const std::wstring typed = Widen(pending.answer.typed);
        // Sent, not posted: the call returns once the box has handled the text, so typed is alive
        // while it is read and the name is in place before the button is pressed.
        SendMessageW(FileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    }
    // Posted, so this thread can end without waiting for what the dialog does on the click.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(pending.answer.cancel ? IDCANCEL : IDOK, BN_CLICKED), 0);
    return 0;
}

// A folder of its own under the user's temporary folder, removed with what
// is left in it.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH + 1]{};
        const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        if (n == 0 || n > MAX_PATH) return;
        // CreateDirectoryW fails on a name that exists, so the folder is always a new one: process
        // 1234 tries quorvel-dialog-1234-0, then -1, and so on up to -99. If none can be made,
        // path_ stays empty and ok() is false.
        for (int i = 0; i < 100 && path_.empty(); ++i) {
            const std::wstring candidate = std::wstring(temp) + L"quorvel-dialog-" +
                                           std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
            if (CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
        }
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        WIN32_FIND_DATAW data;
        if (const win32::FindHandle find(FindFirstFileW((path_ + L"\\*").c_str(), &data)); find) {
            do {
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((path_ + L"\\" + data.cFileName).c_str());
            } while (FindNextFileW(find.get(), &data));
        }
        RemoveDirectoryW(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string Path(std::string_view name) const { return Narrow(path_) + "\\" + std::string(name); }

private:
    std::wstring path_;
};

class WinSaveDialogEnv {
public:
    bool Ready() const { return std::getenv("DISPLAY") != nullptr && folder_.ok() && dialog_ != nullptr; }
    ISaveDialog& Dialog() { return *dialog_; }
    std::string Path(std::string_view name) { return folder_.Path(name); }

    Status Show(const DialogAnswer& answer) {
        PendingAnswer pending{answer};
        // Started before ShowSave, which blocks this thread until the dialog is answered.
        const win32::KernelHandle thread(CreateThread(nullptr, 0, AnswerDialog, &pending, 0, nullptr));
        if (!thread) return Error{-1, "no answering thread", "test"};
        const Status result = dialog_->ShowSave();
        // The thread holds a pointer to pending on this stack frame, so it must end before Show
        // returns. If no dialog came up, this wait lasts until the thread's 30 seconds are over.
        WaitForSingleObject(thread.get(), INFINITE);
        EXPECT_TRUE(pending.found) << "no dialog titled " << kSaveTitle;
        return result;
    }

private:
    ScratchFolder folder_;
    std::unique_ptr<ISaveDialog> dialog_ = win32::CreateSaveDialog(nullptr);
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, SaveDialogContract, WinSaveDialogEnv);

}  // namespace
}  // namespace quorvel::contract
