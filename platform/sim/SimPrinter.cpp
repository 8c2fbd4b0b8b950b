/*
 * Keeps a print position, font size and page number, and stores each successful Print with the
 * values in force at that moment. Document operations ask Fault before they validate or change
 * anything, so a refused call leaves the position and settings as they were. EndDoc is the
 * exception: it resets the document even when it fails. The writing operations are recorded before
 * the fault check, so the transcript also shows the refused ones.
 */
#include "platform/sim/SimPrinter.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/Errors.h"

namespace quorvel::sim {
namespace {

// The largest size the toolkit's font dialog offers; the real printer refuses more.
constexpr double kMaxFontPoints = 2160.0;

}  // namespace

SimPrinter::SimPrinter(std::optional<SimPrinterWorld> printer, Transcript* transcript,
                       FaultPlan* faults)
    : world_(std::move(printer)), transcript_(transcript), faults_(faults) {}

std::optional<Error> SimPrinter::Fault(std::string_view op) {
    if (faults_ != nullptr) {
        // The plan is asked first, so calls on a failed document are still counted and a planned
        // error wins over the start error.
        if (auto e = faults_->Call(op, "Printer")) return e;
    }
    // A document that could not be started refuses everything until EndDoc.
    if (failed_) return world_->startError;
    return std::nullopt;
}

double SimPrinter::LineHeight() const {
    if (world_) {
        // The size must equal a listed key exactly. An unlisted 12 points gives 12 * 20 = 240
        // twips.
        const auto it = world_->lineHeight.find(fontSize_);
        if (it != world_->lineHeight.end()) return it->second;
    }
    return fontSize_ * 20;
}

double SimPrinter::CharWidth() const {
    if (world_) {
        const auto it = world_->charWidth.find(fontSize_);
        if (it != world_->charWidth.end()) return it->second;
    }
    return fontSize_ * 12;
}

Result<std::string> SimPrinter::DriverName() {
    // A property of the printer, not of a document.
    if (faults_ != nullptr) {
        // Asks the plan directly instead of through Fault, so the name can still be read while a
        // document is failed.
        if (auto e = faults_->Call("DriverName", "Printer")) return *e;
    }
    return world_ ? world_->driver : std::string();
}

Status SimPrinter::SetCopies(std::int16_t copies) {
    if (transcript_ != nullptr) transcript_->Line("printer copies " + std::to_string(copies));
    if (auto e = Fault("Copies")) return *e;
    if (copies < 1) return kErrInvalidPropertyValue;
    copies_ = copies;
    return {};
}

Status SimPrinter::SetFontSize(double points) {
    if (transcript_ != nullptr) transcript_->Line("printer fontsize " + Transcript::Number(points));
    if (auto e = Fault("FontSize")) return *e;
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(points > 0.0 && points <= kMaxFontPoints)) return kErrInvalidPropertyValue;
    fontSize_ = points;
    return {};
}

Result<double> SimPrinter::CurrentX() {
    if (auto e = Fault("CurrentX")) return *e;
    return x_;
}

Status SimPrinter::SetCurrentX(double twips) {
    if (auto e = Fault("CurrentX")) return *e;
    if (!std::isfinite(twips)) return kErrInvalidPropertyValue;
    x_ = twips;
    return {};
}

Result<double> SimPrinter::CurrentY() {
    if (auto e = Fault("CurrentY")) return *e;
    return y_;
}

Status SimPrinter::SetCurrentY(double twips) {
    if (auto e = Fault("CurrentY")) return *e;
    if (!std::isfinite(twips)) return kErrInvalidPropertyValue;
    y_ = twips;
    return {};
}

Result<double> SimPrinter::ScaleHeight() {
    if (auto e = Fault("ScaleHeight")) return *e;
    return world_ ? world_->scaleHeight : 0.0;
}

Result<double> SimPrinter::ScaleWidth() {
    if (auto e = Fault("ScaleWidth")) return *e;
    if (world_ && world_->scaleWidth) return *world_->scaleWidth;
    // No limit is expressed as infinity, so a caller's "wider than the page" comparison is never
    // true for a finite width.
    return std::numeric_limits<double>::infinity();
}

Result<double> SimPrinter::TextWidth(std::string_view text) {
    if (auto e = Fault("TextWidth")) return *e;
    // Characters, not bytes: a UTF-8 continuation byte adds nothing.
    double characters = 0;
    // "a", a tab and a two-byte "é" count 1 + 8 + 1 = 10 characters, which is 1440 twips at an
    // unlisted size of 12.
    for (const char c : text) {
        if (c == '\t') {
            characters += 8;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            characters += 1;
        }
    }
    return characters * CharWidth();
}

Status SimPrinter::Print(std::string_view text) {
    if (transcript_ != nullptr) {
        transcript_->Line("printer print " + Transcript::Number(x_) + " " + Transcript::Number(y_) +
                          " " + Transcript::Escape(text));
    }
    if (auto e = Fault("Print")) return *e;
    // Tested only before the first output. The failing Print stores no line and does not move the
    // position; failed_ then makes Fault refuse what follows.
    if (!started_ && world_ && world_->startError) {
        failed_ = true;
        return *world_->startError;
    }
    started_ = true;
    printed_.push_back(SimPrintedLine{page_, x_, y_, fontSize_, std::string(text)});
    // The next Print starts at the left edge one line lower: from y = 0 at an unlisted size of 12
    // it lands at y = 240.
    x_ = 0;
    y_ += LineHeight();
    return {};
}

Status SimPrinter::NewPage() {
    if (transcript_ != nullptr) transcript_->Line("printer newpage");
    if (auto e = Fault("NewPage")) return *e;
    started_ = true;
    ++page_;
    x_ = 0;
    y_ = 0;
    return {};
}

Status SimPrinter::EndDoc() {
    if (transcript_ != nullptr) transcript_->Line("printer enddoc");
    // Must run before failed_ is cleared below, or ending a failed document would report success
    // and be counted.
    const std::optional<Error> e = Fault("EndDoc");
    // The document is over either way; the next output begins a new one.
    const bool wasFailed = failed_;
    failed_ = false;
    started_ = false;
    x_ = 0;
    y_ = 0;
    // Font size and copies are not reset and carry over into the next document.
    page_ = 1;
    if (e) return *e;
    if (!wasFailed) ++documentsEnded_;
    return {};
}

}  // namespace quorvel::sim
