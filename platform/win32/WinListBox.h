// The window's list boxes behind IListBox: UTF-8 in and out, 16-bit
// positions and counts, painting held back while a handler adds entries,
// and the report list's horizontal extent kept to its widest entry.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Toolkit.h"

namespace quorvel::win32 {

// Posted by a list box that stopped painting, so that it paints again once
// the running handler is done (or a message box's loop runs).
inline constexpr UINT kMsgResumeRedraw = WM_APP + 1;

// The text of a list box entry; nullopt when there is no such entry.
std::optional<std::wstring> ItemText(HWND list, int position);

// A list box of the window. Positions and counts are 16-bit.
class WinListBox final : public IListBox {
public:
    void Attach(HWND list, bool scrollsSideways);
    void Detach();

    Status Clear() override;
    Status AddItem(std::string_view text) override;
    Result<std::string> List(std::int16_t position) override;
    Result<std::int16_t> ListIndex() override;
    Status SetListIndex(std::int16_t position) override;
    Result<std::int16_t> ListCount() override;

    // A shown list box repaints itself for every entry added, which costs
    // milliseconds per entry (seconds for a report); painting waits until
    // the handler that adds them is done.
    void ResumeRedraw();

    // After a font change: the widest entry anew.
    void RemeasureExtent();

private:
    void SuspendRedraw();
    int Count() const;

    // Long report lines stay readable through the horizontal scroll bar.
    void WidenExtent(std::span<const std::wstring> texts);

    // The widest extent that shows no horizontal scroll bar, whether or not
    // the vertical one is shown.
    int WidthWithoutScrolling() const;

    void SetExtent(int width);

    HWND hwnd_ = nullptr;
    bool sideways_ = false;
    int extent_ = 0;
    int margin_ = -1;  // measured in the list's font at first need
    std::vector<std::wstring> unmeasured_;  // added while painting waits
    bool suspended_ = false;
};

}  // namespace quorvel::win32
