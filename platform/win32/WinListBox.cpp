/*
 * Turns each list box operation into window messages, with UTF-8 on the caller's side and UTF-16
 * on the control's. The first AddItem of a batch stops painting and posts kMsgResumeRedraw to the
 * parent, and texts added after that wait in unmeasured_. ResumeRedraw ends the batch: it measures
 * the waiting texts, widens the horizontal extent once and repaints. extent_ mirrors the value
 * last sent to the control, so Clear and WidenExtent can skip changes that are not needed.
 */
#include "platform/win32/WinListBox.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/Errors.h"
#include "platform/win32/WinMetrics.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {

std::optional<std::wstring> ItemText(HWND list, int position) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(position), 0);
    if (length == LB_ERR) return std::nullopt;
    // LB_GETTEXTLEN leaves out the NUL that LB_GETTEXT writes, so an entry of 5 characters needs
    // room for 6.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.data()));
    if (got == LB_ERR) return std::nullopt;
    // Cuts off the NUL, and the surplus when the reported length was larger than the text, which
    // Windows allows.
    text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, length)));
    return text;
}

void WinListBox::Attach(HWND list, bool scrollsSideways) {
    hwnd_ = list;
    sideways_ = scrollsSideways;
    extent_ = 0;
    margin_ = -1;
    suspended_ = false;
}

// A resume message still queued after this finds no handle, and ResumeRedraw returns at once.
void WinListBox::Detach() {
    hwnd_ = nullptr;
    suspended_ = false;
    unmeasured_.clear();
}

Status WinListBox::Clear() {
    if (!hwnd_) return kErrObjectUnloaded;
    SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
    // These entries are gone; measured later, they would widen the extent for nothing.
    unmeasured_.clear();
    // Each change of the extent redraws the scroll bars, about 10 ms
    // under Wine: one that no longer makes a scroll bar stays, since the
    // next report mostly needs the same.
    if (extent_ > WidthWithoutScrolling()) SetExtent(0);
    return {};
}

Status WinListBox::AddItem(std::string_view text) {
    if (!hwnd_) return kErrObjectUnloaded;
    // Stops at 32767 entries, so the last position, 32766, and the count both fit in 16 bits.
    if (Count() >= std::numeric_limits<std::int16_t>::max()) return kErrOutOfMemory;
    const std::wstring wide = Widen(text);
    // Must come before LB_ADDSTRING, or this entry would still cause a repaint of its own.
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

Result<std::string> WinListBox::List(std::int16_t position) {
    if (!hwnd_) return kErrObjectUnloaded;
    // ListIndex gives -1 when nothing is selected, so passing that on yields an empty text instead
    // of an error.
    if (position == -1) return std::string();
    if (position < -1 || position >= Count()) return kErrInvalidArrayIndex;
    const std::optional<std::wstring> text = ItemText(hwnd_, position);
    if (!text) return kErrInvalidArrayIndex;
    return Narrow(*text);
}

Result<std::int16_t> WinListBox::ListIndex() {
    if (!hwnd_) return kErrObjectUnloaded;
    const LRESULT selected = SendMessageW(hwnd_, LB_GETCURSEL, 0, 0);
    if (selected < 0 || selected > std::numeric_limits<std::int16_t>::max()) return std::int16_t{-1};
    return static_cast<std::int16_t>(selected);
}

Status WinListBox::SetListIndex(std::int16_t position) {
    if (!hwnd_) return kErrObjectUnloaded;
    if (position < -1 || position >= Count()) return kErrInvalidPropertyValue;
    // LB_SETCURSEL answers LB_ERR for -1 too, so its result says nothing.
    SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(position), 0);
    return {};
}

Result<std::int16_t> WinListBox::ListCount() {
    if (!hwnd_) return kErrObjectUnloaded;
    return static_cast<std::int16_t>(Count());
}

void WinListBox::ResumeRedraw() {
    if (!suspended_ || !hwnd_) return;
    suspended_ = false;
    // The extent changes while painting is still off, so a new scroll bar appears with the single
    // repaint below.
    WidenExtent(unmeasured_);
    unmeasured_.clear();
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
}

void WinListBox::RemeasureExtent() {
    if (!hwnd_ || !sideways_) return;
    // WidenExtent only ever grows the extent, so it starts again from 0; otherwise a smaller font
    // would keep the old width.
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

void WinListBox::SuspendRedraw() {
    if (suspended_) return;
    HWND parent = GetParent(hwnd_);
    // Painting stops only once the message that restores it is queued. Without a parent or a
    // posted message the list keeps painting, and AddItem measures each text immediately.
    if (!parent || !PostMessageW(parent, kMsgResumeRedraw, 0, 0)) return;
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    suspended_ = true;
}

int WinListBox::Count() const {
    const LRESULT count = SendMessageW(hwnd_, LB_GETCOUNT, 0, 0);
    if (count < 0) return 0;
    return static_cast<int>(std::min<LRESULT>(count, std::numeric_limits<std::int16_t>::max()));
}

void WinListBox::WidenExtent(std::span<const std::wstring> texts) {
    if (texts.empty()) return;
    HFONT font = FontOf(hwnd_);
    // Room for the list box's own tab stops, which differ a little from
    // GetTabbedTextExtentW's, and the text's margins.
    if (margin_ < 0) margin_ = 2 * MeasureText(hwnd_, font, L"M").cx;
    const int width = MeasureWidest(hwnd_, font, texts) + margin_;
    // With an extent of 300 and a margin of 20, a text of 250 changes nothing, while one of 290
    // sets 310.
    if (width > extent_) SetExtent(width);
}

int WinListBox::WidthWithoutScrolling() const {
    RECT inside{};
    if (!GetClientRect(hwnd_, &inside)) return 0;
    const bool vertical = (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VSCROLL) != 0;
    // The client area already excludes a vertical bar that is shown. With a bar 17 wide, a client
    // width of 400 without it and one of 383 with it both give 383.
    return inside.right - (vertical ? 0 : GetSystemMetrics(SM_CXVSCROLL));
}

void WinListBox::SetExtent(int width) {
    extent_ = width;
    SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
}

}  // namespace quorvel::win32
