/*
 * Masks passwords in connection strings, shows a command line as one readable line, and writes
 * timed log lines through a caller's function. The run line passes through CommandLineText and so
 * through WithoutSecrets; text given to Line directly is written as it is.
 */
#include "sweep/RunLog.h"

#include <array>

namespace quorvel::sweep {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `at` must not lie past the end of `text`, or the unsigned subtraction wraps; `key` must be lower
// case, since only the text is lowered.
bool StartsWithKey(std::string_view text, std::size_t at, std::string_view key) {
    if (text.size() - at < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (Lower(text[at + i]) != key[i]) return false;
    }
    return true;
}

}  // namespace

// Copies one character at a time until a key starts, then keeps the key, writes *** and skips the
// value. UID=x;Pwd={a}}b;c};DB=y gives UID=x;Pwd=***;DB=y: the doubled brace and the inner ';'
// belong to the value.
std::string WithoutSecrets(std::string_view text) {
    constexpr std::array<std::string_view, 2> kKeys = {"pwd=", "password="};
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // A key begins the text or follows a separator of the string.
        const bool boundary = at == 0 || text[at - 1] == ';' || text[at - 1] == ':' || text[at - 1] == ' ';
        std::size_t keyLength = 0;
        for (const std::string_view key : kKeys) {
            if (boundary && StartsWithKey(text, at, key)) keyLength = key.size();
        }
        if (keyLength == 0) {
            out += text[at++];
            continue;
        }
        out.append(text.substr(at, keyLength));
        out += "***";
        at += keyLength;
        if (at < text.size() && text[at] == '{') {
            // A braced value ends at its closing brace; "}}" is a brace inside it.
            ++at;
            while (at < text.size()) {
                if (text[at] == '}') {
                    if (at + 1 < text.size() && text[at + 1] == '}') {
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                ++at;
            }
        } else {
            while (at < text.size() && text[at] != ';') ++at;
        }
    }
    return out;
}

std::string CommandLineText(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        // Masked before joining: on the whole line an unbraced value would run to the next ';' and
        // take later arguments with it.
        const std::string shown = WithoutSecrets(arg);
        if (shown.empty() || shown.find_first_of(" \t\"") != std::string::npos) {
            line += '"';
            for (const char c : shown) {
                if (c == '"') line += '\\';
                line += c;
            }
            line += '"';
        } else {
            line += shown;
        }
    }
    return line;
}

void RunLog::Line(const std::string& text) {
    if (failure_) return;
    if (Status s = write_(now_() + " " + text); !s) failure_ = s.error();
}

}  // namespace quorvel::sweep
