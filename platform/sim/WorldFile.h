// A world file: what the substitute platform serves (quorvel-sim, the native
// quorvel-report's --world, the benchmarks and the fuzz targets read it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Locale.h"
#include "platform/sim/InputError.h"
#include "platform/sim/SimDirectory.h"
#include "platform/sim/SimFaults.h"
#include "platform/sim/SimPrinter.h"
#include "platform/sim/SimWorld.h"

namespace quorvel::sim {

struct SimWorldFile {
    LocaleSettings locale;
    SimNetWorld net;
    SimWmiWorld wmi;
    SimNetwork network;
    std::optional<SimPrinterWorld> printer;
    std::vector<SimFault> faults;
    SimDirectoryWorld directory;
};

// Parses the JSON text of a world file; throws InputError. Every key must be
// one the world knows; the error names the line of what is wrong.
SimWorldFile ParseWorld(const std::string& text);

}  // namespace quorvel::sim
