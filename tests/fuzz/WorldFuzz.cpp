// Any bytes as a world file: the reader either returns a world or throws
// InputError naming a line of the text; nothing else escapes, nothing crashes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sim/WorldFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        quorvel::sim::ParseWorld(text);
    } catch (const quorvel::sim::InputError& e) {
        // Lines end in LF, CR LF or CR: never more lines than line ends plus one.
        const auto ends = std::count_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; });
        const auto lines = static_cast<std::size_t>(ends) + 1;
        if (!e.line() || *e.line() < 1 || *e.line() > lines) std::abort();
    }
    return 0;
}
