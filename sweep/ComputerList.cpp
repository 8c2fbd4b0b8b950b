#include "sweep/ComputerList.h"

#include <cstdint>
#include <cstdio>

namespace quorvel::sweep {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kSeparators = ", \t";

// One line of the file, in UTF-8; `valid` false when its bytes were not
// valid in the file's encoding.
struct Line {
    std::string text;
    bool valid = true;
};

bool IsLineEnd(char32_t c) { return c == U'\n' || c == U'\r'; }

// UTF-8 lines: CR and LF bytes never occur inside a multi-byte sequence.
std::vector<Line> Utf8Lines(std::string_view bytes) {
    std::vector<Line> lines;
    while (true) {
        const std::size_t end = bytes.find_first_of("\r\n");
        const std::string_view text = bytes.substr(0, end);
        lines.push_back(Line{std::string(text), IsValidUtf8(text)});
        if (end == std::string_view::npos) break;
        const std::size_t next = bytes.substr(end, 2) == "\r\n" ? end + 2 : end + 1;
        bytes.remove_prefix(next);
    }
    return lines;
}

std::vector<Line> Utf16Lines(std::string_view bytes, bool bigEndian) {
    std::vector<Line> lines(1);
    const auto unit = [&](std::size_t i) {
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        return static_cast<char32_t>((hi << 8) | lo);
    };
    bool afterCr = false;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (afterCr && c == U'\n') {
            afterCr = false;
            continue;
        }
        afterCr = c == U'\r';
        if (IsLineEnd(c)) {
            lines.emplace_back();
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            lines.back().valid = false;
            continue;
        }
        AppendUtf8(lines.back().text, c);
    }
    if (bytes.size() % 2 != 0) lines.back().valid = false;  // half a character at the end
    return lines;
}

std::vector<Line> LinesOf(std::string_view bytes, std::string& encoding) {
    if (bytes.starts_with(kUtf16LeMark)) {
        encoding = "UTF-16";
        return Utf16Lines(bytes.substr(kUtf16LeMark.size()), false);
    }
    if (bytes.starts_with(kUtf16BeMark)) {
        encoding = "UTF-16";
        return Utf16Lines(bytes.substr(kUtf16BeMark.size()), true);
    }
    encoding = "UTF-8";
    if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
    return Utf8Lines(bytes);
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
    const std::vector<Line> lines = LinesOf(bytes, encoding);
    std::vector<std::string> names;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (!lines[n].valid) return AtLine(n + 1, "the text is not valid " + encoding);
        std::string_view text = lines[n].text;
        text = text.substr(0, text.find('#'));
        while (!text.empty()) {
            const std::size_t start = text.find_first_not_of(kSeparators);
            if (start == std::string_view::npos) break;
            text.remove_prefix(start);
            const std::string_view name = text.substr(0, text.find_first_of(kSeparators));
            text.remove_prefix(name.size());
            for (std::size_t i = 0; i < name.size(); ++i) {
                if (const std::size_t length = ControlCharacterAt(name, i)) {
                    const auto low = static_cast<unsigned char>(name[i + length - 1]);
                    char code[8];
                    std::snprintf(code, sizeof code, "U+%04X", length == 1 ? low : 0x80u + (low & 0x3Fu));
                    return AtLine(n + 1, std::string("a name holds the control character ") + code);
                }
            }
            const std::string_view computer = WithoutBackslashes(name);
            if (computer.empty()) return AtLine(n + 1, "'\\\\' is not a computer name");
            names.emplace_back(computer);
        }
    }
    return names;
}

std::vector<std::string> BrowseListComputers(const std::string& localName, const std::optional<ServerTable>& servers) {
    std::vector<std::string> names;
    if (!TrimSpaces(localName).empty()) names.push_back(localName);
    if (!servers) return names;
    for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
        const std::string& name = servers->Cell(row, ServerTable::kName);
        if (IsLocalComputersRecord(name, localName)) continue;
        if (TrimSpaces(name).empty()) continue;
        names.push_back(name);
    }
    return names;
}

void ComputerList::Add(const std::vector<std::string>& more) {
    for (const std::string& name : more) {
        if (keys_.insert(ComputerKey(name)).second) names_.push_back(name);
    }
}

}  // namespace quorvel::sweep
