// The locale contract against the substitute's formatter, with the settings
// a world file gives when it names none.
#include "tests/platform/LocaleContract.h"

#include <memory>

#include "platform/sim/SimDateTimeFormat.h"

namespace quorvel::contract {
namespace {

class SimLocaleEnv {
public:
    LocaleSettings Settings() {
        LocaleSettings settings;
        settings.dateTime = std::make_shared<sim::SimDateTimeFormat>(settings);
        return settings;
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, LocaleContract, SimLocaleEnv);

}  // namespace
}  // namespace quorvel::contract
