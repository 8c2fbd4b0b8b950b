// A small program over the history for the tests that drive it from
// outside: several processes at once, a real PostgreSQL.
//   history-tool schema                    the schema's statements, each ended by ";"
//   history-tool night DB N NIGHT          stores a run of N computers as on night NIGHT
//   history-tool changes DB FILE [NAME...] writes the --changes file
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "history/History.h"
#include "history/Schema.h"
#include "tests/history/Fixtures.h"

namespace {

using namespace quorvel::history;

// Night NIGHT of computer i: every seventh computer's C: fills up night by
// night, every eleventh stops answering from night 2, every fifth gets a
// new share on night 2; the rest only change what changes by itself.
ComputerRun ComputerOnNight(int i, int night) {
    ComputerRun c = testing::Computer("PC" + std::to_string(1000 + i), 12);
    c.started = "2026-12-2" + std::to_string(night) + "T02:00:" + std::to_string(10 + i % 50) + "Z";
    if (i % 11 == 0 && night >= 2) {
        ComputerRun gone = testing::Unreachable(c.computer);
        gone.started = c.started;
        return gone;
    }
    testing::ValueOf(c.computerValues, "FreePhysicalMemory") = std::to_string(4000000 + i * 13 + night);
    std::string& free = testing::ValueOf(testing::FindBlock(c, "LogicalDisk", "C:")->properties, "FreeSpace");
    free = i % 7 == 0 ? std::to_string(40000000000LL - night * 3000000000LL - i) : std::to_string(200000000000LL + i);
    if (i % 5 == 0 && night >= 2) c.blocks.push_back({"Share", "Night", {{"Name", "Night"}, {"Path", "D:\\N"}}});
    return c;
}

int Fail(const std::string& what) {
    std::cerr << "history-tool: " << what << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "schema" && argc == 2) {
        for (const std::string_view statement : SchemaStatements()) std::cout << statement << ";\n";
        return 0;
    }
    if (command == "night" && argc == 5) {
        const int count = std::atoi(argv[3]);
        const int night = std::atoi(argv[4]);
        RunRecord run{"2026-12-2" + std::to_string(night) + "T02:00:00Z",
                      "2026-12-2" + std::to_string(night) + "T02:30:00Z", {}};
        for (int i = 0; i < count; ++i) run.computers.push_back(ComputerOnNight(i, night));
        const quorvel::Status stored = StoreRun(argv[2], run);
        return stored ? 0 : Fail(std::string(argv[2]) + ": " + stored.error().description + " (" + std::to_string(stored.error().number) + ")");
    }
    if (command == "changes" && argc >= 4) {
        const quorvel::Result<std::string> csv = ChangesCsv(argv[2], std::vector<std::string>(argv + 4, argv + argc));
        if (!csv) return Fail(std::string(argv[2]) + ": " + csv.error().description);
        std::ofstream(argv[3], std::ios::binary) << csv.value();
        return 0;
    }
    return Fail("usage: history-tool schema | night DB N NIGHT | changes DB FILE [NAME...]");
}
