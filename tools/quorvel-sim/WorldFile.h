// The world file of quorvel-sim: what the substitute platform serves.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Locale.h"
#include "platform/sim/SimFaults.h"
#include "platform/sim/SimPrinter.h"
#include "platform/sim/SimWorld.h"

namespace quorvel::sim {

struct SimWorldFile {
    LocaleSettings locale;
    SimNetWorld net;
    SimWmiWorld wmi;
    std::optional<SimPrinterWorld> printer;
    std::vector<SimFault> faults;
};

// A file that cannot be read: the message names the line where it can.
class InputError : public std::runtime_error {
public:
    InputError(std::optional<std::size_t> line, const std::string& what)
        : std::runtime_error(what), line_(line) {}
    std::optional<std::size_t> line() const { return line_; }

private:
    std::optional<std::size_t> line_;
};

// Parses the JSON text of a world file; throws InputError.
SimWorldFile ParseWorld(const std::string& text);

}  // namespace quorvel::sim
