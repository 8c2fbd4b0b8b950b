#include "sweep/FileNames.h"

#include <array>
#include <cstddef>
#include <unordered_set>

#include "platform/Text.h"

namespace quorvel::sweep {
namespace {

constexpr std::string_view kForbidden = "\\/:*?\"<>|";
constexpr std::string_view kExtension = ".TXT";

constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// Windows opens the device for "CON.TXT" and also for "CON .TXT": it drops
// trailing spaces of the part before the first dot before it compares.
bool IsDeviceName(std::string_view stem) {
    std::string_view base = stem.substr(0, stem.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::string upper = UpperCaseLatin(base);
    for (const std::string_view device : kDeviceNames) {
        if (upper == device) return true;
    }
    return false;
}

}  // namespace

std::string SafeFileStem(std::string_view computer) {
    std::string stem;
    stem.reserve(computer.size() + 1);
    for (std::size_t i = 0; i < computer.size(); ++i) {
        const auto byte = static_cast<unsigned char>(computer[i]);
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < computer.size()) {
            const auto next = static_cast<unsigned char>(computer[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                stem += '_';
                ++i;
                continue;
            }
        }
        const bool control = byte < 0x20 || byte == 0x7F;
        stem += control || kForbidden.find(static_cast<char>(byte)) != std::string_view::npos
                    ? '_'
                    : static_cast<char>(byte);
    }
    if (IsDeviceName(stem)) stem.insert(stem.begin(), '_');
    return stem;
}

std::vector<std::string> ReportFileNames(const std::vector<std::string>& computers) {
    std::vector<std::string> names;
    names.reserve(computers.size());
    std::unordered_set<std::string> taken;  // upper-cased
    for (const std::string& computer : computers) {
        const std::string stem = SafeFileStem(computer);
        std::string name = stem + std::string(kExtension);
        for (int n = 2; !taken.insert(UpperCaseLatin(name)).second; ++n) {
            name = stem + " (" + std::to_string(n) + ")" + std::string(kExtension);
        }
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace quorvel::sweep
