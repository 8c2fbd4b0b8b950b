// Text conversions. The program's text is UTF-8; UTF-16 and the 8-bit code
// page appear only at the platform's edge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// What begins a UTF-8 file that says it is UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The characters, besides control characters, that a Windows file name may
// not hold.
inline constexpr std::string_view kFileNameForbidden = "\\/:*?\"<>|";
inline constexpr bool IsForbiddenInFileName(char c) { return kFileNameForbidden.find(c) != std::string_view::npos; }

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

// Whether `text` is well-formed UTF-8 (no overlong form, surrogate or code
// point above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The length in bytes of the control character (C0, DEL or C1) that begins
// at utf8[i]; 0 when none begins there.
std::size_t ControlCharacterAt(std::string_view utf8, std::size_t i);

// A name as Windows compares computer and file names: blanks (spaces, tabs)
// trimmed, then each code point upper-cased by its simple mapping. Two names
// are the same when their keys are equal; names ascend as their keys do,
// which for UTF-8 is the order of the code points.
std::string NameKey(std::string_view name);
// Each code point upper-cased by its simple mapping, nothing trimmed.
std::string UpperCase(std::string_view utf8);
bool SameName(std::string_view a, std::string_view b);
bool NameLess(std::string_view a, std::string_view b);

// Upper case for the Latin letters of Windows-1252 (a-z, the accented
// letters, oe, s and z caron, y diaeresis); other characters stay as they are.
std::string UpperCaseLatin(std::string_view utf8);

}  // namespace quorvel
