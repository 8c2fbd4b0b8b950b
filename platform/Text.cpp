/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and trims, checks and compares it.
 * Decoding goes through NextCodePoint, which takes at least one byte per call, so the loops over a
 * string end, and which gives U+FFFD for ill-formed input. AppendUtf8 is its counterpart for
 * output. Name comparison chains these: NameKey trims blanks, decodes, maps and re-encodes, and
 * SameName and NameLess compare the resulting bytes.
 */
#include "platform/Text.h"

#include <array>
#include <cstdint>

#include "platform/UnicodeCase.h"

namespace quorvel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

char32_t Ill(bool* wellFormed) {
    if (wellFormed) *wellFormed = false;
    return kReplacement;
}

// Decodes one code point at s[i], advancing i; ill-formed sequences give U+FFFD.
char32_t NextCodePoint(std::string_view s, std::size_t& i, bool* wellFormed = nullptr) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // min is the lowest value that needs this many bytes, so overlong forms are caught below: C0
    // 80 decodes to 0, under 0x80.
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
    else return Ill(wellFormed);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size()) return Ill(wellFormed);
        const auto b = static_cast<unsigned char>(s[i]);
        // i stays on the byte that broke the sequence, which the next call then decodes by itself:
        // E2 41 gives U+FFFD, then A.
        if ((b & 0xC0) != 0x80) return Ill(wellFormed);
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    // The whole sequence is already consumed here, so ED A0 80, an encoded surrogate D800, gives
    // one U+FFFD, not three.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Ill(wellFormed);
    return cp;
}

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// No range check is made, so cp must already be a scalar value. U+20AC takes the three-byte branch
// and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // UTF-16 units never outnumber the UTF-8 bytes, so this one allocation suffices.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, i);
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower
            // ten, 0x200, give DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate counts only with a low one right after it; either alone falls to the
        // next branch and becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, i);
        // Outside 0x80 to 0x9F the code page and Unicode share their numbers, so only the rest
        // needs the table; U+20AC is found at k = 0 and becomes byte 0x80.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        for (std::size_t k = 0; k < kCp1252High.size(); ++k) {
            if (kCp1252High[k] != 0 && kCp1252High[k] == cp) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (const char c : cp1252) {
        const auto b = static_cast<unsigned char>(c);
        char32_t cp = b;
        if (b >= 0x80 && b <= 0x9F) {
            cp = kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : b;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string_view TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // A character other than a space exists by now, so the last search cannot give npos. The
    // result points into the caller's text and must not outlive it.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsValidUtf8(std::string_view text) {
    bool wellFormed = true;
    for (std::size_t i = 0; i < text.size() && wellFormed;) NextCodePoint(text, i, &wellFormed);
    return wellFormed;
}

std::size_t ControlCharacterAt(std::string_view utf8, std::size_t i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) return 1;
    // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < utf8.size()) {
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

std::string UpperCase(std::string_view utf8) {
    std::string upper;
    upper.reserve(utf8.size());
    // An upper-case form may differ in byte length (U+0131, two bytes, maps to I, one), so the
    // string is rebuilt, not changed in place.
    for (std::size_t i = 0; i < utf8.size();) AppendUtf8(upper, SimpleUpperCase(NextCodePoint(utf8, i)));
    return upper;
}

std::string NameKey(std::string_view name) { return UpperCase(TrimBlanks(name)); }

bool SameName(std::string_view a, std::string_view b) { return NameKey(a) == NameKey(b); }

// std::string compares its chars as unsigned: UTF-8 byte order is code point order.
bool NameLess(std::string_view a, std::string_view b) { return NameKey(a) < NameKey(b); }

std::string UpperCaseLatin(std::string_view utf8) {
    std::u16string u = Utf8ToUtf16(utf8);
    for (char16_t& c : u) {
        // 0xF7, the division sign, is left out because 0x20 below it is the multiplication sign,
        // not its capital.
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            c = static_cast<char16_t>(c - 0x20);
        } else if (c == 0xFF) {
            c = 0x178;
        } else if (c == 0x153 || c == 0x161 || c == 0x17E) {  // oe, s and z caron
            c = static_cast<char16_t>(c - 1);
        }
    }
    return Utf16ToUtf8(u);
}

}  // namespace quorvel
