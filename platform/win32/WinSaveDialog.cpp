// CommonDialog1's ShowSave over GetSaveFileNameW, with the control's error
// numbers: 32767 minus the dialog's extended error code (Cancel is 32755).
#include <windows.h>

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "platform/win32/WinUi.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {
namespace {

// Room for the longest path the file functions accept.
constexpr std::size_t kFileBuffer = 32768;

struct ExtendedError {
    DWORD code;
    const char* description;
};

// The descriptions the dialog control gives for the extended error codes.
constexpr ExtendedError kExtendedErrors[] = {
    {CDERR_DIALOGFAILURE, "The function failed to load the dialog box."},
    {CDERR_STRUCTSIZE, "The structure size is invalid."},
    {CDERR_INITIALIZATION, "The function failed during initialization."},
    {CDERR_NOTEMPLATE, "The function failed to find the template."},
    {CDERR_NOHINSTANCE, "No instance handle was given with the template."},
    {CDERR_LOADSTRFAILURE, "The function failed to load a string."},
    {CDERR_FINDRESFAILURE, "The function failed to find a resource."},
    {CDERR_LOADRESFAILURE, "The function failed to load a resource."},
    {CDERR_LOCKRESFAILURE, "The function failed to lock a resource."},
    {CDERR_MEMALLOCFAILURE, "The function was unable to allocate memory."},
    {CDERR_MEMLOCKFAILURE, "The function was unable to lock memory."},
    {CDERR_NOHOOK, "No hook function was given."},
    {FNERR_SUBCLASSFAILURE, "An attempt to subclass a list box failed."},
    {FNERR_INVALIDFILENAME, "A filename is invalid."},
    {FNERR_BUFFERTOOSMALL, "The buffer at which the member lpstrFile points is too small."},
};

// Looks the code up in the table; one that isn't listed keeps the general text. The number comes
// from the code alone, so CDERR_STRUCTSIZE (1) gives 32767 - 1 = 32766.
Error DialogError(DWORD code) {
    std::string description = "The common dialog function failed.";
    for (const ExtendedError& e : kExtendedErrors) {
        if (e.code == code) description = e.description;
    }
    // Subtracted as signed 64-bit, since DWORD is unsigned and a code above the base must give a
    // negative number: CDERR_DIALOGFAILURE (65535) becomes -32768.
    return {static_cast<std::int32_t>(kCdlErrorBase - static_cast<std::int64_t>(code)),
            std::move(description), kSourceCommonDialog};
}

// The setters only store values; nothing reaches the system until ShowSave builds a fresh
// OPENFILENAMEW from them. The object can be shown again, and a successful showing leaves its file
// name and filter index as the starting values of the next.
class WinSaveDialog final : public ISaveDialog {
public:
    explicit WinSaveDialog(HWND owner) : owner_(owner) {}

    void SetCancelError(bool on) override { cancelError_ = on; }
    void SetDefaultExt(std::string_view ext) override { defaultExt_ = Widen(ext); }
    void SetDialogTitle(std::string_view title) override { title_ = Widen(title); }
    void SetFileName(std::string_view name) override { fileName_ = Widen(name); }
    void SetFilter(std::string_view filter) override { filter_ = Widen(filter); }
    void SetFilterIndex(std::int32_t index) override { filterIndex_ = index; }
    void SetFlags(std::int32_t flags) override { flags_ = flags; }
    void SetInitDir(std::string_view dir) override { initDir_ = Widen(dir); }

    Status ShowSave() override {
        // "Text (*.txt)|*.txt" -> "Text (*.txt)\0*.txt\0\0".
        std::wstring filter = filter_;
        // Works on the local copy, so filter_ keeps its bars for the next showing.
        for (wchar_t& c : filter) {
            if (c == L'|') c = L'\0';
        }
        // The first null ends the last pattern, the second ends the whole list.
        filter.push_back(L'\0');
        filter.push_back(L'\0');

        // wstring::copy writes no terminator. The zeroed buffer supplies it, as at most 32767 of
        // the 32768 units are filled; a longer name is cut there.
        std::vector<wchar_t> file(kFileBuffer, L'\0');
        fileName_.copy(file.data(), std::min(fileName_.size(), kFileBuffer - 1));

        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner_;
        // Tests filter_, because the local copy holds at least its two nulls and so is never
        // empty.
        ofn.lpstrFilter = filter_.empty() ? nullptr : filter.c_str();
        ofn.nFilterIndex = static_cast<DWORD>(filterIndex_);
        ofn.lpstrFile = file.data();
        // Counted in wchar_t units, not bytes.
        ofn.nMaxFile = static_cast<DWORD>(file.size());
        ofn.lpstrInitialDir = initDir_.empty() ? nullptr : initDir_.c_str();
        ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
        ofn.Flags = static_cast<DWORD>(flags_);
        ofn.lpstrDefExt = defaultExt_.empty() ? nullptr : defaultExt_.c_str();

        if (GetSaveFileNameW(&ofn)) {
            // Takes the buffer only up to its first null, not all 32768 units.
            fileName_.assign(file.data());
            filterIndex_ = static_cast<std::int32_t>(ofn.nFilterIndex);
            return {};
        }
        // Read straight after the failed call, before another common dialog call can replace it.
        // Zero means the user closed or cancelled the dialog; anything else is a real failure,
        // reported whatever cancelError_ says.
        const DWORD code = CommDlgExtendedError();
        if (code == 0) {
            // Cancel; without CancelError the control returns quietly and
            // FileName keeps what it held.
            if (cancelError_) return kErrCancel;
            return {};
        }
        return DialogError(code);
    }

    // The name last set or chosen, as UTF-8; a failed showing leaves it unchanged.
    std::string FileName() override { return Narrow(fileName_); }

private:
    // Borrowed: this class never destroys the window.
    HWND owner_;
    bool cancelError_ = false;
    std::wstring defaultExt_;
    std::wstring title_;
    // Both the name proposed to the user and, after success, the one chosen.
    std::wstring fileName_;
    std::wstring filter_;
    std::int32_t filterIndex_ = 0;
    std::int32_t flags_ = 0;
    std::wstring initDir_;
};

}  // namespace

// The pointer must really be an HWND, as the cast checks nothing; null shows the dialog without an
// owner.
std::unique_ptr<ISaveDialog> CreateSaveDialog(void* ownerWindow) {
    return std::make_unique<WinSaveDialog>(static_cast<HWND>(ownerWindow));
}

}  // namespace quorvel::win32
