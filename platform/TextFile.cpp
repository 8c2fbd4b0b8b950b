/*
 * Builds temporary file names from a caller's seed and a process-wide counter.
 */
#include "platform/TextFile.h"

#include <atomic>
#include <cstdio>

namespace quorvel {

std::string DefaultTemporaryName(std::uint64_t seed, int attempt) {
    static std::atomic<std::uint32_t> counter{0};
    char name[32];
    // The masks hold the name to 19 characters, within the buffer.
    std::snprintf(name, sizeof name, "~qv%08lx%04x.tmp", static_cast<unsigned long>(seed & 0xffffffffu),
                  static_cast<unsigned>((++counter + static_cast<std::uint32_t>(attempt)) & 0xffffu));
    return name;
}

}  // namespace quorvel
