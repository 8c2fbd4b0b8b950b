// The substitute save dialog (CommonDialog1): records every setting written
// ("dialog SETTING TEXT") and "dialog show"; ShowSave takes the next queued
// answer of the user.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/SaveDialog.h"
#include "platform/sim/SimFaults.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {

// One scripted response of the user. kind decides which of the other fields ShowSave reads, and a
// default-constructed answer is a cancel.
struct SaveAnswer {
    enum class Kind { Path, Cancel, Error };
    Kind kind = Kind::Cancel;
    std::string path;  // Kind::Path
    Error error;       // Kind::Error

    // These factories fill the fields by position, so they depend on the order kind, path, error;
    // reordering the members means changing all three.
    static SaveAnswer Chosen(std::string path) { return {Kind::Path, std::move(path), {}}; }
    static SaveAnswer Cancelled() { return {Kind::Cancel, {}, {}}; }
    static SaveAnswer Failed(Error e) { return {Kind::Error, {}, std::move(e)}; }
};

class SimSaveDialog : public ISaveDialog {
public:
    // Both pointers are kept without ownership and must outlive the dialog. Either may be null,
    // which turns off recording or planned faults.
    explicit SimSaveDialog(Transcript* transcript = nullptr, FaultPlan* faults = nullptr)
        : transcript_(transcript), faults_(faults) {}

    void SetCancelError(bool on) override;
    void SetDefaultExt(std::string_view ext) override;
    void SetDialogTitle(std::string_view title) override;
    void SetFileName(std::string_view name) override;
    void SetFilter(std::string_view filter) override;
    void SetFilterIndex(std::int32_t index) override;
    void SetFlags(std::int32_t flags) override;
    void SetInitDir(std::string_view dir) override;
    Status ShowSave() override;
    // Returns the name last set until a chosen path replaces it; a cancelled or failed show leaves
    // it unchanged.
    std::string FileName() override { return fileName_; }

    // The user's next answers, in order; none left: Cancel.
    void Queue(SaveAnswer answer) { answers_.push_back(std::move(answer)); }
    // A show that fails through the fault plan takes no answer, so this number stays the same.
    std::size_t queued() const { return answers_.size(); }

    bool cancelError() const { return cancelError_; }
    const std::string& defaultExt() const { return defaultExt_; }
    const std::string& dialogTitle() const { return dialogTitle_; }
    const std::string& filter() const { return filter_; }
    std::int32_t filterIndex() const { return filterIndex_; }
    std::int32_t flags() const { return flags_; }
    const std::string& initDir() const { return initDir_; }
    // Counts every ShowSave call, including those that were cancelled or failed.
    int shown() const { return shown_; }

private:
    void Record(std::string_view setting, std::string_view value);

    Transcript* transcript_;
    FaultPlan* faults_;
    std::deque<SaveAnswer> answers_;
    bool cancelError_ = false;
    std::string defaultExt_;
    std::string dialogTitle_;
    std::string fileName_;
    std::string filter_;
    std::int32_t filterIndex_ = 0;
    std::int32_t flags_ = 0;
    std::string initDir_;
    int shown_ = 0;
};

}  // namespace quorvel::sim
