// The printer contract against the substitute printer, set up as an A4 page
// in a fixed-pitch face; then the width rules scenario worlds are written to.
#include "tests/platform/PrinterContract.h"

#include <cmath>
#include <map>

#include "platform/sim/SimFaults.h"
#include "platform/sim/SimPrinter.h"
#include "platform/sim/Transcript.h"

namespace quorvel::contract {
namespace {

// Runs the shared printer contract against the in-memory printer, then pins down how that printer
// measures text. A4 gives the world both parts start from: a page of 11906 by 16838 twips, with a
// line height and a character width listed for sizes 12 and 18. The width tests change single
// fields of that world, and the last one adds a transcript and a fault plan to see which reads are
// recorded and which fail.
sim::SimPrinterWorld A4() {
    sim::SimPrinterWorld world;
    world.driver = "LaserJet";
    world.scaleHeight = 16838;
    world.lineHeight = {{12, 240}, {18, 360}};
    world.scaleWidth = 11906;
    world.charWidth = {{12, 144}, {18, 216}};
    return world;
}

class SimPrinterEnv {
public:
    bool Ready() const { return true; }
    IPrinter& Printer() { return printer_; }

private:
    sim::SimPrinter printer_{A4()};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, PrinterContract, SimPrinterEnv);

TEST(SimPrinterWidths, TextIsItsCharactersTimesTheWidthOfTheFontSize) {
    struct Case {
        std::map<double, double> charWidth;
        double fontSize;
        std::string text;
        double width;
    };
    // At size 12 a character is 144 wide, so abc gives 3 x 144 = 432. Two tabs and ab count 16 + 2
    // = 18 characters. The last text is five bytes but two characters, each 10 x 12 = 120 wide.
    const Case cases[] = {
        {{{12, 144}}, 12, "abc", 432},
        {{{12, 144}}, 12, "", 0},
        {{{12, 144}}, 12, "\t\tab", 18 * 144},  // a tab counts 8
        {{{12, 144}}, 18, "ab", 2 * 18 * 12},    // a size not listed: size x 12
        {{}, 10, "\xC3\xA9\xE2\x82\xAC", 2 * 120},  // characters, not bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sim::SimPrinterWorld world = A4();
        world.charWidth = c.charWidth;
        sim::SimPrinter printer(world);
        // Comes before the measuring, because the width of a character depends on the current
        // size.
        ASSERT_TRUE(printer.SetFontSize(c.fontSize).ok());
        const Result<double> width = printer.TextWidth(c.text);
        ASSERT_TRUE(width.ok());
        EXPECT_EQ(width.value(), c.width);
    }
}

TEST(SimPrinterWidths, NoScaleWidthIsNoLimit) {
    sim::SimPrinterWorld world = A4();
    world.scaleWidth.reset();
    sim::SimPrinter printer(world);
    const Result<double> width = printer.ScaleWidth();
    ASSERT_TRUE(width.ok());
    // isinf is also true for minus infinity, which would make every line too wide, so the sign is
    // checked as well.
    EXPECT_TRUE(std::isinf(width.value()) && width.value() > 0);
}

TEST(SimPrinterWidths, ReadsAreNotRecordedAndFailByTheFaultPlan) {
    // Checked first, so that a failure that does not come further down cannot be put down to an
    // unknown operation name.
    ASSERT_TRUE(sim::IsFaultOperation("ScaleWidth"));
    ASSERT_TRUE(sim::IsFaultOperation("TextWidth"));
    sim::Transcript transcript;
    // The third field is the number of the call that fails, counted for each operation by itself.
    // ScaleWidth fails at its first call and works at the second; TextWidth works at its first and
    // fails at the second.
    sim::FaultPlan faults({{"ScaleWidth", "Printer", 1, 482, "Printer error"},
                           {"TextWidth", "Printer", 2, 7, "Out of memory"}});
    sim::SimPrinter printer(A4(), &transcript, &faults);
    const Result<double> page = printer.ScaleWidth();
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error().number, 482);
    EXPECT_EQ(page.error().description, "Printer error");
    EXPECT_EQ(page.error().source, "Quorvel");
    EXPECT_TRUE(printer.ScaleWidth().ok());
    EXPECT_TRUE(printer.TextWidth("a").ok());
    const Result<double> text = printer.TextWidth("a");
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().number, 7);
    // Four reads, two of them failed, and none left a line.
    EXPECT_TRUE(transcript.lines().empty());
}

}  // namespace
}  // namespace quorvel::contract
