#include "tools/quorvel-sim/ScriptFile.h"

#include <charconv>
#include <limits>

#include "tools/quorvel-sim/WorldFile.h"

namespace quorvel::sim {
namespace {

// The next word of rest (split at single spaces), removed from it.
std::string_view Word(std::string_view& rest) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return word;
}

template <class T>
bool ParseNumber(std::string_view s, T& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && ptr == end;
}

ScriptCommand ParseLine(std::string_view line, std::size_t number) {
    const auto fail = [number](const std::string& what) -> InputError { return InputError(number, what); };
    ScriptCommand c;
    c.line = number;
    std::string_view rest = line;
    const std::string_view verb = Word(rest);
    const auto noMore = [&] {
        if (!rest.empty()) throw fail("unexpected text after '" + std::string(verb) + "': '" + std::string(rest) + "'");
    };
    if (verb == "select") {
        const std::string_view n = Word(rest);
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
        const std::string_view target = Word(rest);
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
        const std::string_view key = Word(rest);
        noMore();
        if (key != "Esc") throw fail("unknown key '" + std::string(key) + "'");
        c.kind = ScriptCommand::Kind::KeyEsc;
    } else if (verb == "answer") {
        c.kind = ScriptCommand::Kind::Answer;
        const std::string_view how = Word(rest);
        if (how == "path") {
            // The rest of the line, spaces included.
            c.answer = SaveAnswer::Chosen(std::string(rest));
        } else if (how == "cancel") {
            noMore();
            c.answer = SaveAnswer::Cancelled();
        } else if (how == "error") {
            const std::string_view n = Word(rest);
            Error e;
            if (!ParseNumber(n, e.number)) throw fail("answer error needs an error number, not '" + std::string(n) + "'");
            e.source = std::string(Word(rest));
            if (e.source.empty()) throw fail("answer error needs a source");
            e.description = std::string(rest);
            c.answer = SaveAnswer::Failed(std::move(e));
        } else {
            throw fail("answer must be 'path PATH', 'cancel' or 'error NUMBER SOURCE DESCRIPTION'");
        }
    } else if (verb == "dump") {
        const std::string_view list = Word(rest);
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
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
        commands.push_back(ParseLine(line, number));
    }
    return commands;
}

}  // namespace quorvel::sim
