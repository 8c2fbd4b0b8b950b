// The toolkit contracts against the in-memory window.
#include "tests/platform/ToolkitContract.h"

#include "platform/sim/SimToolkit.h"

namespace quorvel::contract {
namespace {

// Adapts the in-memory form to the shared toolkit contracts: they act through View and read the
// outcome back from the same form through the other methods.
class SimToolkitEnv {
public:
    bool Ready() const { return true; }
    IFormView& View() { return view_; }
    std::string Caption() { return view_.logonDomain().caption(); }
    int ShownPointer() { return view_.mousePointer(); }
    ShownMessage ShowMessage(std::string_view prompt, int buttons, std::optional<std::string_view> title) {
        view_.MsgBox(prompt, buttons, title);
        const sim::SimMessage& m = view_.messages().back();
        // The mask drops the button choice and keeps the icon bits: 0x34 becomes 0x30 before the
        // comparison.
        return {m.title, m.prompt, (m.buttons & 0x70) == kVbExclamation};
    }

private:
    sim::SimFormView view_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, ListBoxContract, SimToolkitEnv);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, LabelContract, SimToolkitEnv);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, PointerContract, SimToolkitEnv);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, MessageBoxContract, SimToolkitEnv);

}  // namespace
}  // namespace quorvel::contract
