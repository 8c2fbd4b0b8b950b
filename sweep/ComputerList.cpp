#include "sweep/ComputerList.h"

#include <cstdint>

#include "platform/Text.h"

namespace quorvel::sweep {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::vector<std::string> ParseComputersFile(std::string_view bytes) {
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
    std::vector<std::string> names;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = TrimBlanks(line);
        if (line.empty() || line.front() == '#') continue;
        names.emplace_back(line);
    }
    return names;
}

std::vector<std::string> BrowseListComputers(const std::string& localName, const std::optional<ServerTable>& servers) {
    std::vector<std::string> names;
    if (!TrimSpaces(localName).empty()) names.push_back(localName);
    if (!servers) return names;
    for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
        const std::string& name = servers->Cell(row, ServerTable::kName);
        // The window's test for the local computer's own record.
        if (TrimSpaces(UpperCaseLatin(name)) == localName) continue;
        if (TrimSpaces(name).empty()) continue;
        names.push_back(name);
    }
    return names;
}

std::string ComputerKey(std::string_view name) { return UpperCaseLatin(TrimBlanks(name)); }

void ComputerList::Add(const std::vector<std::string>& more) {
    for (const std::string& name : more) {
        if (keys_.insert(ComputerKey(name)).second) names_.push_back(name);
    }
}

}  // namespace quorvel::sweep
