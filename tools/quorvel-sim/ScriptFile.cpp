/*
 * Splits a script into lines and turns each one that is neither blank nor a # comment into one
 * ScriptCommand, in the order of the text. A line is eaten from the left: a single string_view
 * shrinks as words are taken off it, and what remains is either refused or kept whole as free
 * text. The first bad line ends the parse with an InputError that carries its number, so a caller
 * gets the full list or nothing.
 */
#include "tools/quorvel-sim/ScriptFile.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/Text.h"
#include "platform/sim/WorldFile.h"

namespace quorvel::sim {
namespace {

constexpr std::string_view kBlanks = " \t";

// The next word of rest, removed from it with the one blank that ends it
// (the free text of a command, a path or a description, starts right after).
std::string_view Word(std::string_view& rest) {
    // At the last word find_first_of gives npos. substr then takes everything, and rest has to be
    // emptied explicitly, because npos + 1 would wrap to 0 and hand out the same word again.
    const std::size_t end = rest.find_first_of(kBlanks);
    const std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return word;
}

template <class T>
bool ParseNumber(std::string_view s, T& out) {
    // The whole word must be the number: "12x" leaves ptr before end, and a value too large for T
    // sets ec. from_chars skips no blanks and takes no leading plus.
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Needs a line with at least one character that is not a blank, or the substr below would throw;
// ParseScript drops blank lines before it calls this.
ScriptCommand ParseLine(std::string_view line, std::size_t number) {
    const auto fail = [number](const std::string& what) -> InputError { return InputError(number, what); };
    ScriptCommand c;
    c.line = number;
    // Blanks around a command and between its words do not matter; the free
    // text of "answer path" and "answer error" is taken as it stands.
    std::string_view rest = line.substr(line.find_first_not_of(kBlanks));
    const std::string_view verb = Word(rest);
    const auto nextWord = [&rest] {
        // min turns the npos of an all-blank rest into its size, so a missing word comes out empty
        // and is refused by the check on that word.
        rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(kBlanks)));
        return Word(rest);
    };
    const auto noMore = [&] {
        if (!TrimBlanks(rest).empty()) {
            throw fail("unexpected text after '" + std::string(verb) + "': '" + std::string(TrimBlanks(rest)) + "'");
        }
    };
    if (verb == "select") {
        const std::string_view n = nextWord();
        noMore();
        if (!ParseNumber(n, c.number)) throw fail("select needs a list position, not '" + std::string(n) + "'");
        c.kind = ScriptCommand::Kind::Select;
    } else if (verb == "unselect") {
        noMore();
        c.kind = ScriptCommand::Kind::Unselect;
    } else if (verb == "dblclick") {
        noMore();
        c.kind = ScriptCommand::Kind::DblClick;
    } else if (verb == "click") {
        const std::string_view target = nextWord();
        noMore();
        if (target == "lstComputers") {
            c.kind = ScriptCommand::Kind::ClickList;
        } else if (target == "cmdExecute" || target == "cmdPrint" || target == "cmdSave" || target == "cmdExit") {
            c.kind = ScriptCommand::Kind::ClickButton;
            c.text = target;
        } else {
            throw fail("nothing to click named '" + std::string(target) + "'");
        }
    } else if (verb == "key") {
        const std::string_view key = nextWord();
        noMore();
        if (key != "Esc") throw fail("unknown key '" + std::string(key) + "'");
        c.kind = ScriptCommand::Kind::KeyEsc;
    } else if (verb == "answer") {
        c.kind = ScriptCommand::Kind::Answer;
        const std::string_view how = nextWord();
        // Word removed only one blank after "path", so with two blanks there the path starts with
        // the second.
        if (how == "path") {
            // The rest of the line, spaces included.
            c.answer = SaveAnswer::Chosen(std::string(rest));
        } else if (how == "cancel") {
            noMore();
            c.answer = SaveAnswer::Cancelled();
        } else if (how == "error") {
            const std::string_view n = nextWord();
            Error e;
            if (!ParseNumber(n, e.number)) throw fail("answer error needs an error number, not '" + std::string(n) + "'");
            // "answer error 75 Disk Path not found" gives number 75, source "Disk" and description
            // "Path not found". The source is therefore a single word, while the description may
            // hold blanks or be empty.
            e.source = std::string(nextWord());
            if (e.source.empty()) throw fail("answer error needs a source");
            e.description = std::string(rest);
            c.answer = SaveAnswer::Failed(std::move(e));
        } else {
            throw fail("answer must be 'path PATH', 'cancel' or 'error NUMBER SOURCE DESCRIPTION'");
        }
    } else if (verb == "dump") {
        const std::string_view list = nextWord();
        noMore();
        if (list != "lstComputers" && list != "lstMachineInfo") throw fail("no list named '" + std::string(list) + "'");
        c.kind = ScriptCommand::Kind::Dump;
        c.text = list;
    } else {
        throw fail("unknown command '" + std::string(verb) + "'");
    }
    return c;
}

}  // namespace

std::vector<ScriptCommand> ParseScript(const std::string& text) {
    std::vector<ScriptCommand> commands;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so that the number in an error is
        // the one an editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (TrimBlanks(line).empty() || TrimBlanks(line).front() == '#') continue;
        commands.push_back(ParseLine(line, number));
    }
    return commands;
}

}  // namespace quorvel::sim
