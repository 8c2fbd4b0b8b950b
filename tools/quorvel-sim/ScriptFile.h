// The script of quorvel-sim: the user's events, one command a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/SimSaveDialog.h"

namespace quorvel::sim {

struct ScriptCommand {
    enum class Kind {
        Select,       // number
        Unselect,
        ClickList,    // click lstComputers
        DblClick,
        ClickButton,  // text: cmdExecute, cmdPrint, cmdSave, cmdExit
        KeyEsc,
        Answer,       // answer
        Dump,         // text: the list
    };
    Kind kind = Kind::Unselect;
    std::size_t line = 0;
    std::int64_t number = 0;
    std::string text;
    SaveAnswer answer;
};

// Parses the whole script; throws InputError naming the line.
std::vector<ScriptCommand> ParseScript(const std::string& text);

}  // namespace quorvel::sim
