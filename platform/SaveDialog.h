// The common save-file dialog (CommonDialog1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "platform/Result.h"

namespace quorvel {

// The flags SetFlags takes, with the values of the common dialog's OFN_ flags.
inline constexpr std::int32_t kOfnOverwritePrompt = 0x2;
inline constexpr std::int32_t kOfnPathMustExist = 0x800;
inline constexpr std::int32_t kOfnNoReadOnlyReturn = 0x8000;
inline constexpr std::int32_t kOfnExplorer = 0x80000;
inline constexpr std::int32_t kOfnLongNames = 0x200000;

class ISaveDialog {
public:
    virtual ~ISaveDialog() = default;
    virtual void SetCancelError(bool on) = 0;
    virtual void SetDefaultExt(std::string_view ext) = 0;
    virtual void SetDialogTitle(std::string_view title) = 0;
    virtual void SetFileName(std::string_view name) = 0;
    // "Description|pattern" pairs separated by bars.
    virtual void SetFilter(std::string_view filter) = 0;
    virtual void SetFilterIndex(std::int32_t index) = 0;
    virtual void SetFlags(std::int32_t flags) = 0;
    virtual void SetInitDir(std::string_view dir) = 0;
    // Modal. A failure (error 32755 for Cancel) carries number, description, source.
    virtual Status ShowSave() = 0;
    // After ShowSave: the full path chosen (UTF-8).
    virtual std::string FileName() = 0;
};

}  // namespace quorvel
