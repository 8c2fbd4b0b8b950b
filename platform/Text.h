// Text conversions. The program's text is UTF-8; UTF-16 and the 8-bit code
// page appear only at the platform's edge.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Ill-formed input becomes U+FFFD; never throws.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Appends one code point (a scalar value) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Windows-1252, each character the code page lacks as '?'.
std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view cp1252);

// Leading and trailing space characters (U+0020 only) removed; a tab is text.
std::string_view TrimSpaces(std::string_view text);
// Leading and trailing spaces and tabs removed.
std::string_view TrimBlanks(std::string_view text);

// Upper case for the Latin letters of Windows-1252 (a-z, the accented
// letters, oe, s and z caron, y diaeresis); other characters stay as they are.
std::string UpperCaseLatin(std::string_view utf8);

}  // namespace quorvel
