// A sweep's results as the history keeps them: the CSV's plain values, and
// every appended block's properties by their WMI names.
#pragma once

#include <string>

#include "history/History.h"
#include "sweep/Pool.h"

namespace quorvel::history {

ComputerRun ComputerRunOf(const std::string& computer, const sweep::Ended& ended);

}  // namespace quorvel::history
