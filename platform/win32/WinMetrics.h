// The window's measures: DPI, twips to pixels, the message font and the
// widths of texts in a font, for the window and its list boxes.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <string_view>

#include "platform/Printer.h"
#include "platform/win32/WinHandles.h"

namespace quorvel::win32 {

inline constexpr UINT kDefaultDpi = 96;

// An optional export of user32 (Windows 10 1607 and later; Wine has some).
template <class Fn>
Fn User32Export(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return nullptr;
    // Through the generic function pointer type, which GCC accepts silently.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

// The screen's DPI, the window's own where the system tells it (per-monitor
// awareness), and twips at a DPI in pixels.
UINT SystemDpi();
UINT WindowDpi(HWND hwnd);
int Px(int twips, UINT dpi);

// The message font of the desktop at the given DPI; DEFAULT_GUI_FONT's face
// when that cannot be read.
FontHandle CreateUiFont(UINT dpi);

// The width of a text in the font selected into dc, tabs expanded.
int TabbedWidth(HDC dc, std::wstring_view text);

// The width and height of a text in a font, tabs expanded.
SIZE MeasureText(HWND hwnd, HFONT font, std::wstring_view text);

// The widest of several texts in a font, through one device context.
int MeasureWidest(HWND hwnd, HFONT font, std::span<const std::wstring> texts);

// The font a control draws with (null: the system font).
HFONT FontOf(HWND hwnd);

}  // namespace quorvel::win32
