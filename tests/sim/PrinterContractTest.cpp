// The printer contract against the substitute printer, set up as an A4 page
// in a fixed-pitch face.
#include "tests/platform/PrinterContract.h"

#include "platform/sim/SimPrinter.h"

namespace quorvel::contract {
namespace {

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

}  // namespace
}  // namespace quorvel::contract
