/*
 * Stores each setting after recording it, and lets ShowSave turn one queued answer into a status
 * and, for a chosen path, a new file name. The default extension and the cancel setting are read
 * when the dialog is shown, so they must be set before ShowSave to affect it.
 */
#include "platform/sim/SimSaveDialog.h"

namespace quorvel::sim {
namespace {

// The name's last component has no dot.
bool HasNoExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    // Only the part after the last separator counts: "a.b\list" has no extension, because its dot
    // belongs to the folder. A trailing dot, as in "list.", counts as having one.
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last.find('.') == std::string_view::npos;
}

}  // namespace

void SimSaveDialog::Record(std::string_view setting, std::string_view value) {
    if (transcript_ != nullptr) {
        transcript_->Line("dialog " + std::string(setting) + " " + Transcript::Escape(value));
    }
}

void SimSaveDialog::SetCancelError(bool on) {
    Record("CancelError", on ? "True" : "False");
    cancelError_ = on;
}

void SimSaveDialog::SetDefaultExt(std::string_view ext) {
    Record("DefaultExt", ext);
    defaultExt_ = ext;
}

void SimSaveDialog::SetDialogTitle(std::string_view title) {
    Record("DialogTitle", title);
    dialogTitle_ = title;
}

void SimSaveDialog::SetFileName(std::string_view name) {
    Record("FileName", name);
    fileName_ = name;
}

void SimSaveDialog::SetFilter(std::string_view filter) {
    Record("Filter", filter);
    filter_ = filter;
}

void SimSaveDialog::SetFilterIndex(std::int32_t index) {
    Record("FilterIndex", std::to_string(index));
    filterIndex_ = index;
}

void SimSaveDialog::SetFlags(std::int32_t flags) {
    Record("Flags", std::to_string(flags));
    flags_ = flags;
}

void SimSaveDialog::SetInitDir(std::string_view dir) {
    Record("InitDir", dir);
    initDir_ = dir;
}

Status SimSaveDialog::ShowSave() {
    if (transcript_ != nullptr) transcript_->Line("dialog show");
    // Raised before the fault check, so a show that fails is counted too.
    ++shown_;
    // A dialog that fails to show leaves the user's answers for the next one.
    if (faults_ != nullptr) {
        if (auto e = faults_->Call("ShowSave", "CommonDialog1")) return *e;
    }
    SaveAnswer answer = SaveAnswer::Cancelled();
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    switch (answer.kind) {
        case SaveAnswer::Kind::Path:
            fileName_ = answer.path;
            // With "txt" as the default, "out\list" becomes "out\list.txt", while "list.csv" stays
            // as chosen.
            if (HasNoExtension(fileName_) && !defaultExt_.empty()) fileName_ += "." + defaultExt_;
            return {};
        case SaveAnswer::Kind::Error:
            return answer.error;
        case SaveAnswer::Kind::Cancel:
            break;
    }
    // With the cancel setting off, a cancelled dialog returns success and leaves the file name
    // alone, so the status does not tell it from a chosen path.
    if (!cancelError_) return {};
    return kErrCancel;
}

}  // namespace quorvel::sim
