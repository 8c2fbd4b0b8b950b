// Any bytes as a computers file, and as arguments split at NUL: the names
// read are well-formed and never blank, a failure names a line that exists
// or is one line of text (whatever the arguments hold); nothing crashes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "sweep/ComputerList.h"
#include "tools/quorvel-report/Options.h"

namespace {

bool UsableName(std::string_view name) {
    if (!quorvel::IsValidUtf8(name) || quorvel::TrimBlanks(name).empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (quorvel::ControlCharacterAt(name, i) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto names = quorvel::sweep::ParseComputersFile(bytes);
    if (names) {
        for (const std::string& name : names.value()) {
            if (!UsableName(name) || name.find_first_of(", #") != std::string::npos) std::abort();
        }
    } else {
        const std::string& why = names.error().description;
        if (!why.starts_with("line ")) std::abort();
        const unsigned long line = std::strtoul(why.c_str() + 5, nullptr, 10);
        if (line < 1 || line > size + 1) std::abort();
    }

    std::vector<std::string> args;
    for (std::size_t start = 0; start <= size;) {
        const std::size_t end = std::min(bytes.find('\0', start), size);
        args.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    std::string error;
    const auto options = quorvel::report::ParseArguments(args, error, true);
    if (!options) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    } else if (!options->help && !options->version) {
        for (const std::string& computer : options->computers) {
            if (!quorvel::IsValidUtf8(computer) || quorvel::TrimBlanks(computer).empty()) std::abort();
        }
    }
    return 0;
}
