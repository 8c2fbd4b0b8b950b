// The save dialog contract against the substitute dialog, answered from its queue.
#include "tests/platform/SaveDialogContract.h"

#include "platform/sim/SimSaveDialog.h"

namespace quorvel::contract {
namespace {

class SimSaveDialogEnv {
public:
    bool Ready() const { return true; }
    ISaveDialog& Dialog() { return dialog_; }
    std::string Path(std::string_view name) { return "C:\\Reports\\" + std::string(name); }
    Status Show(const DialogAnswer& answer) {
        dialog_.Queue(answer.cancel ? sim::SaveAnswer::Cancelled() : sim::SaveAnswer::Chosen(answer.typed));
        return dialog_.ShowSave();
    }

private:
    sim::SimSaveDialog dialog_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, SaveDialogContract, SimSaveDialogEnv);

}  // namespace
}  // namespace quorvel::contract
