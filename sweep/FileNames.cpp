#include "sweep/FileNames.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_set>

#include "platform/Text.h"

namespace quorvel::sweep {
namespace {

constexpr std::string_view kExtension = ".TXT";

// The device names of Windows: these four, and COM and LPT followed by a
// digit or a superscript one, two or three.
constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> kPorts = {"COM", "LPT"};
constexpr std::array<std::string_view, 13> kPortNumbers = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3",
};

// Windows opens the device for "CON.TXT" and also for "CON .TXT": it drops
// trailing spaces of the part before the first dot before it compares.
bool IsDeviceName(std::string_view stem) {
    std::string_view base = stem.substr(0, stem.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::string upper = UpperCase(base);
    const std::string_view name = upper;
    if (std::find(kDevices.begin(), kDevices.end(), name) != kDevices.end()) return true;
    return std::any_of(kPorts.begin(), kPorts.end(), [name](std::string_view port) {
        return name.starts_with(port) &&
               std::find(kPortNumbers.begin(), kPortNumbers.end(), name.substr(port.size())) != kPortNumbers.end();
    });
}

}  // namespace

std::string SafeFileStem(std::string_view computer) {
    std::string stem;
    stem.reserve(computer.size() + 1);
    for (std::size_t i = 0; i < computer.size(); ++i) {
        if (const std::size_t length = ControlCharacterAt(computer, i)) {
            stem += '_';
            i += length - 1;
            continue;
        }
        const char c = computer[i];
        stem += IsForbiddenInFileName(c) ? '_' : c;
    }
    if (IsDeviceName(stem)) stem.insert(stem.begin(), '_');
    return stem;
}

std::vector<std::string> ReportFileNames(const std::vector<std::string>& computers) {
    std::vector<std::string> names;
    names.reserve(computers.size());
    std::unordered_set<std::string> taken;  // compared as names are
    for (const std::string& computer : computers) {
        const std::string stem = SafeFileStem(computer);
        std::string name = stem + std::string(kExtension);
        for (int n = 2; !taken.insert(NameKey(name)).second; ++n) {
            name = stem + " (" + std::to_string(n) + ")" + std::string(kExtension);
        }
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace quorvel::sweep
