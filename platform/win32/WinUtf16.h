// UTF-16 at the Win32 edge: the program's UTF-8 text as the system's wide
// strings and back. Every file of the real platform converts through here.
#pragma once

#include <string>
#include <string_view>

// The system's wide characters are the UTF-16 code units of platform/Text.h.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Win32 edge needs a 16-bit wchar_t");

namespace quorvel::win32 {

// The same code units seen as the other type, without a copy.
inline const wchar_t* AsWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline std::wstring_view AsWide(std::u16string_view text) { return {AsWide(text.data()), text.size()}; }
inline std::u16string_view AsUtf16(std::wstring_view text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// Ill-formed UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide);
// A NUL-terminated text of the system; empty for none.
std::string Narrow(const wchar_t* wide);

}  // namespace quorvel::win32
