/*
 * Builds the ordered list of computer names for a sweep from a file's bytes and from the browse
 * list. For a file, the byte-order mark decides the encoding, the matching walker hands over one
 * line at a time as UTF-8, and a callback splits it into names. The callback returns false to end
 * the walk, so the first bad line decides the error. Repeated names pass through both sources and
 * are dropped when they are added to a ComputerList.
 */
#include "sweep/ComputerList.h"

#include <cstdint>
#include <cstdio>
#include <functional>

namespace quorvel::sweep {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kSeparators = ", \t";

// Hands each line of the file to `line` as UTF-8, with whether its bytes
// were valid in the file's encoding; stops when `line` returns false. Lines
// are walked, not stored: a large file costs only its names.
using LineHandler = std::function<bool(std::string_view text, bool valid)>;

bool IsLineEnd(char32_t c) { return c == U'\n' || c == U'\r'; }

// UTF-8 lines: CR and LF bytes never occur inside a multi-byte sequence.
void Utf8Lines(std::string_view bytes, const LineHandler& line) {
    // The text after the last line end is handed over too, even when empty; an empty line yields
    // no names. CR LF is removed as one line end, so that it counts once in the line numbers.
    while (true) {
        const std::size_t end = bytes.find_first_of("\r\n");
        const std::string_view text = bytes.substr(0, end);
        if (!line(text, IsValidUtf8(text)) || end == std::string_view::npos) return;
        bytes.remove_prefix(bytes.substr(end, 2) == "\r\n" ? end + 2 : end + 1);
    }
}

void Utf16Lines(std::string_view bytes, bool bigEndian, const LineHandler& line) {
    // Joins two bytes into one code unit: the bytes 00 41 are U+0041 in big-endian order and
    // U+4100 in little-endian order. The caller must make sure that byte i + 1 exists.
    const auto unit = [&](std::size_t i) {
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        return static_cast<char32_t>((hi << 8) | lo);
    };
    std::string text;
    bool valid = true;
    bool afterCr = false;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // The CR has already ended the line, so the LF after it is skipped; otherwise each CR LF
        // would count as two lines and the numbers in errors would be wrong.
        if (afterCr && c == U'\n') {
            afterCr = false;
            continue;
        }
        afterCr = c == U'\r';
        if (IsLineEnd(c)) {
            if (!line(text, valid)) return;
            text.clear();
            valid = true;
            continue;
        }
        // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600. The test of i + 3 keeps the look-ahead inside the bytes,
        // and the extra step of 2 passes over the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner spoils the line, but the walk goes on to the line's
            // end, where the handler gets it with valid false.
            valid = false;
            continue;
        }
        AppendUtf8(text, c);
    }
    line(text, valid && bytes.size() % 2 == 0);  // an odd size: half a character at the end
}

// The file's lines in the encoding its byte-order mark names (none: UTF-8).
void ForEachLine(std::string_view bytes, std::string& encoding, const LineHandler& line) {
    if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) {
        // Set before the first line goes out, because the handler puts the encoding's name into
        // its error text.
        encoding = "UTF-16";
        return Utf16Lines(bytes.substr(2), bytes.starts_with(kUtf16BeMark), line);
    }
    encoding = "UTF-8";
    if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
    Utf8Lines(bytes, line);
}

Error AtLine(std::size_t line, const std::string& why) {
    return Error{.number = 0, .description = "line " + std::to_string(line) + ": " + why, .source = "quorvel"};
}

}  // namespace

std::string_view WithoutBackslashes(std::string_view name) {
    return name.starts_with("\\\\") ? name.substr(2) : name;
}

Result<std::vector<std::string>> ParseComputersFile(std::string_view bytes) {
    std::string encoding;
    std::vector<std::string> names;
    std::optional<Error> error;
    std::size_t number = 0;
    ForEachLine(bytes, encoding, [&](std::string_view text, bool valid) {
        ++number;
        // Tested before the comment is cut off, so bad bytes after a '#' fail the file as well.
        if (!valid) {
            error = AtLine(number, "the text is not valid " + encoding);
            return false;
        }
        text = text.substr(0, text.find('#'));
        while (true) {
            const std::size_t start = text.find_first_not_of(kSeparators);
            if (start == std::string_view::npos) return true;
            text.remove_prefix(start);
            const std::string_view name = text.substr(0, text.find_first_of(kSeparators));
            text.remove_prefix(name.size());
            for (std::size_t i = 0; i < name.size(); ++i) {
                if (const std::size_t length = ControlCharacterAt(name, i)) {
                    const auto low = static_cast<unsigned char>(name[i + length - 1]);
                    char code[8];
                    // A one-byte control character is its own code. For a longer one the low six
                    // bits of the last byte are added to 0x80: C2 85 gives 0x80 + 0x05, written
                    // U+0085.
                    std::snprintf(code, sizeof code, "U+%04X", length == 1 ? low : 0x80u + (low & 0x3Fu));
                    error = AtLine(number, std::string("a name holds the control character ") + code);
                    return false;
                }
            }
            const std::string_view computer = WithoutBackslashes(name);
            if (computer.empty()) {
                error = AtLine(number, "'\\\\' is not a computer name");
                return false;
            }
            names.emplace_back(computer);
        }
    });
    // An error wins over the names gathered from the lines before it; the result is never a
    // partial list.
    if (error) return *error;
    return names;
}

std::vector<std::string> BrowseListComputers(const std::string& localName, const std::optional<ServerTable>& servers) {
    std::vector<std::string> names;
    if (!TrimSpaces(localName).empty()) names.push_back(localName);
    if (!servers) return names;
    for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
        const std::string& name = servers->Cell(row, ServerTable::kName);
        // The local computer already stands first under its own name, so its record is passed
        // over.
        if (IsLocalComputersRecord(name, localName)) continue;
        if (TrimSpaces(name).empty()) continue;
        names.push_back(name);
    }
    return names;
}

void ComputerList::Add(const std::vector<std::string>& more) {
    for (const std::string& name : more) {
        // The set of keys decides whether a name is new, and the vector keeps the order. The
        // spelling that came first stays; later names with the same key are dropped, also within
        // one call.
        if (keys_.insert(NameKey(name)).second) names_.push_back(name);
    }
}

}  // namespace quorvel::sweep
