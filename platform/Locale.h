// The user's locale settings that numbers, dates and times follow.
#pragma once

#include <string>

namespace quorvel {

// Picture strings as the platform writes them (M, MM, d, dd, yy, yyyy, h, hh,
// H, HH, m, mm, s, ss, tt, quoted text). Defaults: en-US.
struct LocaleSettings {
    std::string decimal = ".";
    std::string thousands = ",";
    std::string shortDate = "M/d/yyyy";
    std::string longTime = "h:mm:ss tt";
    std::string am = "AM";
    std::string pm = "PM";
};

}  // namespace quorvel
