// The window-side substitute: frmQuorvel's list boxes, label, message boxes,
// screen pointer and Unload, in memory. Each operation the program calls is
// recorded in the transcript before its outcome, and may fail by the fault plan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Toolkit.h"
#include "platform/sim/SimFaults.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {

class SimListBox : public IListBox {
public:
    // unloaded: the window's flag; once set, every operation fails as on a
    // destroyed window.
    SimListBox(std::string name, Transcript* transcript, FaultPlan* faults, const bool* unloaded = nullptr)
        : name_(std::move(name)), transcript_(transcript), faults_(faults), unloaded_(unloaded) {}

    Status Clear() override;
    Status AddItem(std::string_view text) override;
    Result<std::string> List(std::int16_t position) override;
    Result<std::int16_t> ListIndex() override;
    Status SetListIndex(std::int16_t position) override;
    Result<std::int16_t> ListCount() override;

    // The user's side: entries and selection as they stand, never recorded
    // and never failing. Select returns false for a position not in the list.
    const std::string& name() const { return name_; }
    const std::vector<std::string>& items() const { return items_; }
    std::int16_t selected() const { return selected_; }
    bool Select(int position);

private:
    std::optional<Error> Fault(std::string_view op);

    std::string name_;
    Transcript* transcript_;
    FaultPlan* faults_;
    const bool* unloaded_;
    std::vector<std::string> items_;
    std::int16_t selected_ = -1;
};

class SimLabel : public ILabel {
public:
    SimLabel(std::string name, Transcript* transcript, FaultPlan* faults, const bool* unloaded = nullptr)
        : name_(std::move(name)), transcript_(transcript), faults_(faults), unloaded_(unloaded) {}

    Status SetCaption(std::string_view text) override;
    const std::string& caption() const { return caption_; }

private:
    std::string name_;
    Transcript* transcript_;
    FaultPlan* faults_;
    const bool* unloaded_;
    std::string caption_;
};

struct SimMessage {
    int buttons = 0;
    std::string title;  // "Quorvel" when the caller gave none
    std::string prompt;
};

class SimFormView : public IFormView {
public:
    // transcript and faults may be null (nothing recorded, nothing fails).
    explicit SimFormView(Transcript* transcript = nullptr, FaultPlan* faults = nullptr);

    IListBox& lstComputers() override { return lstComputers_; }
    IListBox& lstMachineInfo() override { return lstMachineInfo_; }
    ILabel& lblLogonDomain() override { return lblLogonDomain_; }
    void MsgBox(std::string_view prompt, int buttons,
                std::optional<std::string_view> title = std::nullopt) override;
    Status SetMousePointer(int pointer) override;
    void Unload() override;

    SimListBox& computers() { return lstComputers_; }
    SimListBox& machineInfo() { return lstMachineInfo_; }
    SimLabel& logonDomain() { return lblLogonDomain_; }
    const std::vector<SimMessage>& messages() const { return messages_; }
    int mousePointer() const { return pointer_; }
    bool unloaded() const { return unloaded_; }

private:
    Transcript* transcript_;
    FaultPlan* faults_;
    SimListBox lstComputers_;
    SimListBox lstMachineInfo_;
    SimLabel lblLogonDomain_;
    std::vector<SimMessage> messages_;
    int pointer_ = 0;
    bool unloaded_ = false;
};

}  // namespace quorvel::sim
