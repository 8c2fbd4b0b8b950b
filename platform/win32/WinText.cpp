// UTF-8 inside, the system's ANSI code page at the edge (report files, the
// console report).
#include "platform/win32/Win32Platform.h"

#include <windows.h>

#include <climits>
#include <string>

#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {

std::string Utf8ToAnsi(std::string_view utf8) {
    if (utf8.empty()) return {};
    std::wstring wide = Widen(utf8);
    if (GetACP() == CP_UTF8) return Narrow(wide);
    // One character, one '?': the 8-bit code pages have no character beyond
    // U+FFFF, and the platform would give each half of the pair its own '?'.
    std::size_t out = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t unit = wide[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            wide[out++] = L'?';
            ++i;
        } else {
            wide[out++] = unit;
        }
    }
    wide.resize(out);
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const wchar_t* source = wide.data();
    const int length = static_cast<int>(wide.size());

    // A character the code page lacks becomes '?', never a look-alike
    // (best fit would turn U+2212 into '-'). A code page that refuses the
    // flag converts without it.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int size = WideCharToMultiByte(CP_ACP, flags, source, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        size = WideCharToMultiByte(CP_ACP, flags, source, length, nullptr, 0, nullptr, nullptr);
    }
    if (size <= 0) return {};
    std::string ansi(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_ACP, flags, source, length, ansi.data(), size, nullptr, nullptr);
    if (written <= 0) return {};
    ansi.resize(static_cast<std::size_t>(written));
    return ansi;
}

std::string AnsiToUtf8(std::string_view ansi) {
    if (ansi.empty() || ansi.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int length = static_cast<int>(ansi.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), size);
    if (written <= 0) return {};
    return Narrow(std::wstring_view(wide.data(), static_cast<std::size_t>(written)));
}

}  // namespace quorvel::win32
