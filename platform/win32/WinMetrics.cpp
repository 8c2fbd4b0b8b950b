/*
 * Measures DPI, fonts and text widths through GDI and user32, preferring the per-DPI exports where
 * the system has them. WindowDpi and CreateUiFont fall back on SystemDpi when those exports are
 * absent or fail. MeasureText and MeasureWidest each select the font into a window's device
 * context and leave the counting to TabbedWidth.
 */
#include "platform/win32/WinMetrics.h"

#include <algorithm>
#include <limits>

namespace quorvel::win32 {

UINT SystemDpi() {
    const WindowDC screen(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

UINT WindowDpi(HWND hwnd) {
    using Fn = UINT(WINAPI*)(HWND);
    // Looked up once and kept; null where user32 lacks the export.
    static const Fn getDpiForWindow = User32Export<Fn>("GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi != 0) return dpi;
    }
    return SystemDpi();
}

int Px(int twips, UINT dpi) {
    // MulDiv rounds to the nearest pixel: 100 twips at 96 DPI are 6.67, so 7.
    return MulDiv(twips, static_cast<int>(dpi), kTwipsPerInch);
}

FontHandle CreateUiFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using Fn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const Fn forDpi = User32Export<Fn>("SystemParametersInfoForDpi");
    LOGFONTW font{};
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, dpi)) {
        font = metrics.lfMessageFont;
    } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        font = metrics.lfMessageFont;
        // This call reports the height at the system's DPI, so it is scaled: -12 at 96 becomes -18
        // at 144.
        font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    } else {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
        font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    }
    return FontHandle(CreateFontIndirectW(&font));
}

int TabbedWidth(HDC dc, std::wstring_view text) {
    // GetTabbedTextExtentW reports 16-bit widths; measure long texts in pieces.
    constexpr std::size_t kPiece = 1024;
    int width = 0;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        const std::wstring_view piece = text.substr(at, kPiece);
        const DWORD extent = GetTabbedTextExtentW(dc, piece.data(), static_cast<int>(piece.size()), 0, nullptr);
        // The cap at half the int range leaves room for the next piece, at most 65535, and for a
        // caller's margin.
        width = std::min(width + static_cast<int>(LOWORD(extent)), std::numeric_limits<int>::max() / 2);
    }
    return width;
}

SIZE MeasureText(HWND hwnd, HFONT font, std::wstring_view text) {
    SIZE size{0, 0};
    const WindowDC dc(hwnd);
    if (!dc) return size;
    // Declared after dc, so it is destroyed first, while the device context still exists.
    const Selection selected(dc.get(), font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc.get(), &tm);
    size.cy = tm.tmHeight;
    size.cx = TabbedWidth(dc.get(), text);
    return size;
}

// Gives 0 for no texts and when no device context can be had.
int MeasureWidest(HWND hwnd, HFONT font, std::span<const std::wstring> texts) {
    const WindowDC dc(hwnd);
    if (!dc) return 0;
    const Selection selected(dc.get(), font);
    int widest = 0;
    for (const std::wstring& text : texts) widest = std::max(widest, TabbedWidth(dc.get(), text));
    return widest;
}

HFONT FontOf(HWND hwnd) {
    return reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
}

}  // namespace quorvel::win32
