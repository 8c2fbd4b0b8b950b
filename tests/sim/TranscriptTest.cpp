/*
 * Pins down the text format that other tests compare line by line: how fields are escaped, how
 * numbers are written, and how lines are both kept in memory and sent to a stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/sim/Transcript.h"

namespace quorvel::sim {
namespace {

TEST(Transcript, EscapesTheFieldSeparatorsAndControlCharacters) {
    EXPECT_EQ(Transcript::Escape("winMgmts:\\\\ADMIN01"), "winMgmts:\\\\\\\\ADMIN01");
    EXPECT_EQ(Transcript::Escape("\tDisk Size: 1|2\r\n"), "\\tDisk Size: 1\\|2\\r\\n");
    // Bytes above ASCII pass through unchanged, so UTF-8 text stays readable.
    EXPECT_EQ(Transcript::Escape("M\xC3\xBCller"), "M\xC3\xBCller");
}

TEST(Transcript, NumbersAreWholeWhenTheyRoundToWholeElseUpToTwoDecimals) {
    // 2640.004 rounds to a whole number and loses its decimals, -0.001 becomes 0 without a minus
    // sign, and 1e15 is written out without an exponent.
    const struct {
        double value;
        const char* text;
    } cases[] = {{18, "18"}, {1000, "1000"}, {812.5, "812.5"}, {2640.004, "2640"},
                 {-240, "-240"}, {0.25, "0.25"}, {-0.001, "0"}, {1e15, "1000000000000000"}};
    for (const auto& c : cases) EXPECT_EQ(Transcript::Number(c.value), c.text) << c.value;
}

TEST(Transcript, LinesGoToTheStreamAsTheyHappen) {
    std::ostringstream out;
    Transcript t(&out);
    t.Line("clear lstMachineInfo");
    t.Line("add lstMachineInfo ");
    EXPECT_EQ(out.str(), "clear lstMachineInfo\nadd lstMachineInfo \n");
    EXPECT_EQ(t.lines().size(), 2u);
}

}  // namespace
}  // namespace quorvel::sim
