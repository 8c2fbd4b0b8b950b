// The inventory collector: one computer's WMI classes into an InfoTable.
#pragma once

#include <string>

#include "inventory/InfoTable.h"
#include "platform/Locale.h"
#include "platform/Wmi.h"

namespace quorvel {

class cWmiInfo {
public:
    cWmiInfo(IWmiScripting& wmi, const LocaleSettings& locale) : wmi_(wmi), locale_(locale) {}

    // Never fails: an unreachable computer gives rows 0 to 27, all empty.
    InfoTable GetWmiInfo(const std::string& xi_strComputerName);

private:
    IWmiScripting& wmi_;
    const LocaleSettings& locale_;
};

}  // namespace quorvel
