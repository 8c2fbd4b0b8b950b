// The default printer. Positions and heights in twips of the printable area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace quorvel {

// Twips: 1/1440 of an inch, the unit of every position on the page and on
// the screen's layout.
inline constexpr int kTwipsPerInch = 1440;

class IPrinter {
public:
    virtual ~IPrinter() = default;
    // Empty when there is no default printer.
    virtual Result<std::string> DriverName() = 0;
    virtual Status SetCopies(std::int16_t copies) = 0;
    virtual Status SetFontSize(double points) = 0;
    virtual Result<double> CurrentX() = 0;
    virtual Status SetCurrentX(double twips) = 0;
    virtual Result<double> CurrentY() = 0;
    virtual Status SetCurrentY(double twips) = 0;
    virtual Result<double> ScaleHeight() = 0;
    // Width of the printable area; infinite when the printer sets no limit.
    virtual Result<double> ScaleWidth() = 0;
    // Width of text in the current font, tabs advancing as Print renders them
    // (measured from the text's start).
    virtual Result<double> TextWidth(std::string_view text) = 0;
    // Draws at the print position, then CurrentX = 0 and CurrentY moves down one
    // line of the current font. The document begins with its first output.
    virtual Status Print(std::string_view text) = 0;
    virtual Status NewPage() = 0;
    virtual Status EndDoc() = 0;
};

}  // namespace quorvel
