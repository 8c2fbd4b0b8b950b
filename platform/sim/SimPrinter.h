// The substitute default printer: a print position in twips that Print moves
// down by the line height of the current font, pages and documents. Records
// "printer copies N", "printer fontsize N", "printer print X Y TEXT",
// "printer newpage" and "printer enddoc"; the reads of widths are not recorded.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Printer.h"
#include "platform/sim/SimFaults.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {

struct SimPrinterWorld {
    std::string driver;          // empty: no default printer
    double scaleHeight = 15840;  // twips
    // Line height in twips by font size; an unlisted size: size x 20.
    std::map<double, double> lineHeight;
    // The printable width in twips (ScaleWidth); none: no limit, nothing is
    // moved or broken to fit.
    std::optional<double> scaleWidth;
    // Twips per character by font size (TextWidth: characters x width, a tab
    // counting as 8); an unlisted size: size x 12.
    std::map<double, double> charWidth;
    // The print job cannot be started: the first Print of a document fails
    // with it, and so does every later operation of that document.
    std::optional<Error> startError;
};

// One Print as the printer received it.
struct SimPrintedLine {
    int page = 1;
    double x = 0;
    double y = 0;
    double fontSize = 0;
    std::string text;
};

class SimPrinter : public IPrinter {
public:
    // printer: nullopt when there is no default printer.
    SimPrinter(std::optional<SimPrinterWorld> printer, Transcript* transcript = nullptr,
               FaultPlan* faults = nullptr);

    Result<std::string> DriverName() override;
    Status SetCopies(std::int16_t copies) override;
    Status SetFontSize(double points) override;
    Result<double> CurrentX() override;
    Status SetCurrentX(double twips) override;
    Result<double> CurrentY() override;
    Status SetCurrentY(double twips) override;
    Result<double> ScaleHeight() override;
    Result<double> ScaleWidth() override;
    Result<double> TextWidth(std::string_view text) override;
    Status Print(std::string_view text) override;
    Status NewPage() override;
    Status EndDoc() override;

    // What reached paper: the lines of the documents ended so far, and of the
    // one in progress.
    const std::vector<SimPrintedLine>& printed() const { return printed_; }
    int documentsEnded() const { return documentsEnded_; }
    std::int16_t copies() const { return copies_; }

private:
    std::optional<Error> Fault(std::string_view op);
    double LineHeight() const;
    double CharWidth() const;

    std::optional<SimPrinterWorld> world_;
    Transcript* transcript_;
    FaultPlan* faults_;
    std::int16_t copies_ = 1;
    double fontSize_ = 12;
    double x_ = 0;
    double y_ = 0;
    int page_ = 1;
    bool started_ = false;  // the document has had its first output
    bool failed_ = false;   // the document could not be started
    int documentsEnded_ = 0;
    std::vector<SimPrintedLine> printed_;
};

}  // namespace quorvel::sim
