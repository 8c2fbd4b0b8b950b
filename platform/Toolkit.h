// The window toolkit operations the window's logic calls: list boxes, labels,
// message boxes, the screen's pointer, unloading the window. Operations that
// can fail return the failure as a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace quorvel {

// The program's title: the window's, and a message box's when it is given none.
inline constexpr std::string_view kProgramTitle = "Quorvel";

// Message box values.
inline constexpr int kVbOKOnly = 0;
inline constexpr int kVbExclamation = 48;
// Screen.MousePointer values.
inline constexpr int kVbDefault = 0;
inline constexpr int kVbHourglass = 11;

// Every control of an unloaded window fails with 364 (tests/platform/ has
// the contract each implementation is held to).
class IListBox {
public:
    virtual ~IListBox() = default;
    virtual Status Clear() = 0;
    // The entry holds the text up to its first NUL. A list holds at most
    // 32767 entries; one more fails with 7.
    virtual Status AddItem(std::string_view text) = 0;
    // Position -1 yields an empty text; any other position without an entry
    // fails with 381.
    virtual Result<std::string> List(std::int16_t position) = 0;
    // -1 when nothing is selected.
    virtual Result<std::int16_t> ListIndex() = 0;
    // -1 clears the selection; a position without an entry fails with 380.
    virtual Status SetListIndex(std::int16_t position) = 0;
    virtual Result<std::int16_t> ListCount() = 0;
};

class ILabel {
public:
    virtual ~ILabel() = default;
    virtual Status SetCaption(std::string_view text) = 0;
};

// The controls and window services of frmQuorvel that its code touches.
class IFormView {
public:
    virtual ~IFormView() = default;
    virtual IListBox& lstComputers() = 0;
    virtual IListBox& lstMachineInfo() = 0;
    virtual ILabel& lblLogonDomain() = 0;

    // Modal; returns when the user closes it. No title: the program's, "Quorvel".
    virtual void MsgBox(std::string_view prompt, int buttons,
                        std::optional<std::string_view> title = std::nullopt) = 0;
    // Screen.MousePointer: kVbHourglass over the whole application, kVbDefault;
    // any other value fails with 380.
    virtual Status SetMousePointer(int pointer) = 0;
    // Closes and destroys the window; the program ends.
    virtual void Unload() = 0;
};

}  // namespace quorvel
