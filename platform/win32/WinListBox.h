// The window's list boxes behind IListBox: UTF-8 in and out, 16-bit
// positions and counts, painting held back while a handler adds entries,
// and the report list's horizontal extent kept to its widest entry.
#pragma once

#include <windows.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "platform/Toolkit.h"
#include "platform/win32/WinMetrics.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {

// Posted by a list box that stopped painting, so that it paints again once
// the running handler is done (or a message box's loop runs).
inline constexpr UINT kMsgResumeRedraw = WM_APP + 1;

// The text of a list box entry; nullopt when there is no such entry.
std::optional<std::wstring> ItemText(HWND list, int position);

// A list box of the window. Positions and counts are 16-bit.
class WinListBox final : public IListBox {
public:
    void Attach(HWND list, bool scrollsSideways) {
        hwnd_ = list;
        sideways_ = scrollsSideways;
        extent_ = 0;
        margin_ = -1;
        suspended_ = false;
    }
    void Detach() {
        hwnd_ = nullptr;
        suspended_ = false;
        unmeasured_.clear();
    }

    Status Clear() override {
        if (!hwnd_) return kErrObjectUnloaded;
        SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
        unmeasured_.clear();
        // Each change of the extent redraws the scroll bars, about 10 ms
        // under Wine: one that no longer makes a scroll bar stays, since the
        // next report mostly needs the same.
        if (extent_ > WidthWithoutScrolling()) SetExtent(0);
        return {};
    }

    Status AddItem(std::string_view text) override {
        if (!hwnd_) return kErrObjectUnloaded;
        if (Count() >= std::numeric_limits<std::int16_t>::max()) return kErrOutOfMemory;
        const std::wstring wide = Widen(text);
        SuspendRedraw();
        const LRESULT at = SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        if (at == LB_ERR || at == LB_ERRSPACE) return kErrOutOfMemory;
        if (sideways_) {
            // Measuring takes a device context per text, which costs about a
            // millisecond under Wine: while painting waits, so does measuring.
            if (suspended_) {
                unmeasured_.push_back(wide);
            } else {
                WidenExtent(std::span<const std::wstring>(&wide, 1));
            }
        }
        return {};
    }

    Result<std::string> List(std::int16_t position) override {
        if (!hwnd_) return kErrObjectUnloaded;
        if (position == -1) return std::string();
        if (position < -1 || position >= Count()) return kErrInvalidArrayIndex;
        const std::optional<std::wstring> text = ItemText(hwnd_, position);
        if (!text) return kErrInvalidArrayIndex;
        return Narrow(*text);
    }

    Result<std::int16_t> ListIndex() override {
        if (!hwnd_) return kErrObjectUnloaded;
        const LRESULT selected = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
        if (selected < 0 || selected > std::numeric_limits<std::int16_t>::max()) return std::int16_t{-1};
        return static_cast<std::int16_t>(selected);
    }

    Status SetListIndex(std::int16_t position) override {
        if (!hwnd_) return kErrObjectUnloaded;
        if (position < -1 || position >= Count()) return kErrInvalidPropertyValue;
        // LB_SETCURSEL answers LB_ERR for -1 too, so its result says nothing.
        SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(position), 0);
        return {};
    }

    Result<std::int16_t> ListCount() override {
        if (!hwnd_) return kErrObjectUnloaded;
        return static_cast<std::int16_t>(Count());
    }

    // A shown list box repaints itself for every entry added, which costs
    // milliseconds per entry (seconds for a report); painting waits until
    // the handler that adds them is done.
    void ResumeRedraw() {
        if (!suspended_ || !hwnd_) return;
        suspended_ = false;
        WidenExtent(unmeasured_);
        unmeasured_.clear();
        SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
    }

    // After a font change: the widest entry anew.
    void RemeasureExtent() {
        if (!hwnd_ || !sideways_) return;
        SetExtent(0);
        margin_ = -1;
        unmeasured_.clear();
        std::vector<std::wstring> texts;
        const int count = Count();
        for (int i = 0; i < count; ++i) {
            if (std::optional<std::wstring> text = ItemText(hwnd_, i)) texts.push_back(std::move(*text));
        }
        WidenExtent(texts);
    }

private:
    void SuspendRedraw() {
        if (suspended_) return;
        HWND parent = GetParent(hwnd_);
        if (!parent || !PostMessageW(parent, kMsgResumeRedraw, 0, 0)) return;
        SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
        suspended_ = true;
    }

    int Count() const {
        const LRESULT count = SendMessageW(hwnd_, LB_GETCOUNT, 0, 0);
        if (count < 0) return 0;
        return static_cast<int>(std::min<LRESULT>(count, std::numeric_limits<std::int16_t>::max()));
    }

    // Long report lines stay readable through the horizontal scroll bar.
    void WidenExtent(std::span<const std::wstring> texts) {
        if (texts.empty()) return;
        HFONT font = FontOf(hwnd_);
        // Room for the list box's own tab stops, which differ a little from
        // GetTabbedTextExtentW's, and the text's margins.
        if (margin_ < 0) margin_ = 2 * MeasureText(hwnd_, font, L"M").cx;
        const int width = MeasureWidest(hwnd_, font, texts) + margin_;
        if (width > extent_) SetExtent(width);
    }

    // The widest extent that shows no horizontal scroll bar, whether or not
    // the vertical one is shown.
    int WidthWithoutScrolling() const {
        RECT inside{};
        if (!GetClientRect(hwnd_, &inside)) return 0;
        const bool vertical = (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VSCROLL) != 0;
        return inside.right - (vertical ? 0 : GetSystemMetrics(SM_CXVSCROLL));
    }

    void SetExtent(int width) {
        extent_ = width;
        SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
    }

    HWND hwnd_ = nullptr;
    bool sideways_ = false;
    int extent_ = 0;
    int margin_ = -1;  // measured in the list's font at first need
    std::vector<std::wstring> unmeasured_;  // added while painting waits
    bool suspended_ = false;
};

}  // namespace quorvel::win32
