/*
 * Plays the window side of the program in memory, so a run can be driven and inspected without a
 * real window. Calls that change something write their transcript line first, then pass the unload
 * and fault checks, then validate their arguments, and only then touch state, so a failed call
 * leaves the state as it was. The form owns one unload flag that its controls read through
 * pointers.
 */
#include "platform/sim/SimToolkit.h"

#include <limits>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace quorvel::sim {
namespace {

void Record(Transcript* t, std::string line) {
    if (t != nullptr) t->Line(std::move(line));
}

// A control of an unloaded window fails every operation, as a destroyed
// window's control does; otherwise the fault plan decides.
std::optional<Error> Check(const bool* unloaded, FaultPlan* faults, std::string_view op, std::string_view control) {
    // Tested first, so after an unload the fault plan is not consulted for the controls at all.
    if (unloaded != nullptr && *unloaded) return kErrObjectUnloaded;
    return faults != nullptr ? faults->Call(op, control) : std::nullopt;
}

// A text as a window control holds it: UTF-16 up to the first NUL, so
// ill-formed UTF-8 comes back as U+FFFD and nothing after a NUL is kept.
std::string AsTheControlHoldsIt(std::string_view text) {
    return Utf16ToUtf8(Utf8ToUtf16(text.substr(0, text.find('\0'))));
}

}  // namespace

std::optional<Error> SimListBox::Fault(std::string_view op) { return Check(unloaded_, faults_, op, name_); }

Status SimListBox::Clear() {
    Record(transcript_, "clear " + name_);
    if (auto e = Fault("Clear")) return *e;
    items_.clear();
    // The old position would otherwise point into an empty list.
    selected_ = -1;
    return {};
}

Status SimListBox::AddItem(std::string_view text) {
    Record(transcript_, "add " + name_ + " " + Transcript::Escape(text));
    if (auto e = Fault("AddItem")) return *e;
    // Positions and counts are 16-bit.
    if (items_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) {
        // With 32767 entries held, the next one is refused, which keeps the narrowing in ListCount
        // exact.
        return kErrOutOfMemory;
    }
    items_.push_back(AsTheControlHoldsIt(text));
    return {};
}

Result<std::string> SimListBox::List(std::int16_t position) {
    if (auto e = Fault("List")) return *e;
    // -1 is the selection's "none"; every other position must hold an entry.
    if (position == -1) return std::string();
    if (position < -1 || static_cast<std::size_t>(position) >= items_.size()) return kErrInvalidArrayIndex;
    return items_[static_cast<std::size_t>(position)];
}

Result<std::int16_t> SimListBox::ListIndex() {
    if (auto e = Fault("ListIndex")) return *e;
    return selected_;
}

Status SimListBox::SetListIndex(std::int16_t position) {
    Record(transcript_, "listindex " + name_ + " " + std::to_string(position));
    if (auto e = Fault("ListIndex")) return *e;
    // -1 deselects. It must skip the size comparison, where the cast would turn it into a huge
    // number.
    if (position < -1 || (position >= 0 && static_cast<std::size_t>(position) >= items_.size())) {
        return kErrInvalidPropertyValue;
    }
    selected_ = position;
    return {};
}

Result<std::int16_t> SimListBox::ListCount() {
    if (auto e = Fault("ListCount")) return *e;
    return static_cast<std::int16_t>(items_.size());
}

bool SimListBox::Select(int position) {
    // Checked while still an int: 65536 narrowed first would become 0 and select the first entry.
    if (position < -1 || (position >= 0 && static_cast<std::size_t>(position) >= items_.size())) {
        return false;
    }
    selected_ = static_cast<std::int16_t>(position);
    return true;
}

Status SimLabel::SetCaption(std::string_view text) {
    Record(transcript_, "caption " + name_ + " " + Transcript::Escape(text));
    if (auto e = Check(unloaded_, faults_, "Caption", name_)) return *e;
    // The transcript line above has the text as passed in; only the stored caption is cut at a
    // NUL.
    caption_ = AsTheControlHoldsIt(text);
    return {};
}

// The controls keep the address of this object's flag, so the form must stay where it is while
// they are in use.
SimFormView::SimFormView(Transcript* transcript, FaultPlan* faults)
    : transcript_(transcript),
      faults_(faults),
      lstComputers_("lstComputers", transcript, faults, &unloaded_),
      lstMachineInfo_("lstMachineInfo", transcript, faults, &unloaded_),
      lblLogonDomain_("lblLogonDomain", transcript, faults, &unloaded_) {}

void SimFormView::MsgBox(std::string_view prompt, int buttons,
                         std::optional<std::string_view> title) {
    // Only an absent title gets the default; an empty one that was passed stays empty.
    SimMessage m{buttons, std::string(title.value_or(kProgramTitle)), std::string(prompt)};
    Record(transcript_, "msgbox " + std::to_string(buttons) + " " + Transcript::Escape(m.title) +
                            "|" + Transcript::Escape(m.prompt));
    messages_.push_back(std::move(m));
}

Status SimFormView::SetMousePointer(int pointer) {
    Record(transcript_, "pointer " + std::to_string(pointer));
    // The pointer belongs to the screen, not the window, so no unload flag is passed and it can
    // still be set after Unload.
    if (auto e = Check(nullptr, faults_, "MousePointer", "Screen")) return *e;
    if (pointer != kVbDefault && pointer != kVbHourglass) return kErrInvalidPropertyValue;
    pointer_ = pointer;
    return {};
}

void SimFormView::Unload() {
    Record(transcript_, "unload");
    // Entries and caption are kept, so they can still be inspected afterwards.
    unloaded_ = true;
}

}  // namespace quorvel::sim
