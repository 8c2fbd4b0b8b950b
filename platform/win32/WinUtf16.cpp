/*
 * Converts text through platform/Text.h, reinterpreting wide characters in place and returning
 * owning strings.
 */
#include "platform/win32/WinUtf16.h"

#include "platform/Text.h"

namespace quorvel::win32 {

std::wstring Widen(std::string_view utf8) { return std::wstring(AsWide(Utf8ToUtf16(utf8))); }

std::string Narrow(std::wstring_view wide) { return Utf16ToUtf8(AsUtf16(wide)); }

// Null is tested first because building a wstring_view from it is undefined.
std::string Narrow(const wchar_t* wide) { return wide == nullptr ? std::string() : Narrow(std::wstring_view(wide)); }

}  // namespace quorvel::win32
