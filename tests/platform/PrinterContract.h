// What the Print command relies on from the default printer, stated once and
// run against every implementation: positions in twips, the line advance of
// Print, pages, the printable width and the width of text, refused values.
//
// An implementation takes part through an environment class Env with
//   Env();                a default printer that prints on a page of at
//                         least 4 inches square
//   bool Ready() const;   false: there is no default printer
//   IPrinter& Printer();
// A document the suite begins is never ended: an implementation drops it
// when it is destroyed, so nothing reaches paper.
// Include this header, define the Env, then instantiate the suite:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Sim, PrinterContract, SimPrinterEnv);
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Printer.h"

namespace quorvel::contract {

template <class Env>
class PrinterContract : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<Env>();
        ASSERT_TRUE(env_->Ready()) << "there is no default printer";
    }
    void TearDown() override { env_.reset(); }

    IPrinter& printer() { return env_->Printer(); }

    double X() { return Read(printer().CurrentX(), "CurrentX"); }
    double Y() { return Read(printer().CurrentY(), "CurrentY"); }
    double Width(std::string_view text) { return Read(printer().TextWidth(text), "TextWidth"); }

    static double Read(const Result<double>& r, const char* what) {
        EXPECT_TRUE(r.ok()) << what << ": " << (r.ok() ? "" : r.error().description);
        return r.ok() ? r.value() : std::numeric_limits<double>::quiet_NaN();
    }
    static void ExpectInvalidValue(const Status& s, const std::string& what) {
        ASSERT_FALSE(s.ok()) << what;
        EXPECT_EQ(s.error().number, 380) << what;
        EXPECT_EQ(s.error().description, "Invalid property value") << what;
        EXPECT_EQ(s.error().source, "Quorvel") << what;
    }

private:
    std::unique_ptr<Env> env_;
};
TYPED_TEST_SUITE_P(PrinterContract);

TYPED_TEST_P(PrinterContract, DriverNameNamesTheDefaultPrinter) {
    const Result<std::string> driver = this->printer().DriverName();
    ASSERT_TRUE(driver.ok());
    EXPECT_FALSE(driver.value().empty());
}

TYPED_TEST_P(PrinterContract, PrintDrawsAtThePositionThenMovesToTheNextLine) {
    IPrinter& printer = this->printer();
    // Before any output the page already answers, and nothing has moved.
    EXPECT_EQ(this->X(), 0.0);
    EXPECT_EQ(this->Y(), 0.0);
    EXPECT_GE(this->Read(printer.ScaleHeight(), "ScaleHeight"), 4 * 1440.0);
    EXPECT_GE(this->Read(printer.ScaleWidth(), "ScaleWidth"), 4 * 1440.0);

    ASSERT_TRUE(printer.SetCopies(1).ok());
    ASSERT_TRUE(printer.SetFontSize(18).ok());
    ASSERT_TRUE(printer.SetCurrentX(4000).ok());
    ASSERT_TRUE(printer.SetCurrentY(960.5).ok());
    EXPECT_EQ(this->X(), 4000.0);
    EXPECT_EQ(this->Y(), 960.5);
    ASSERT_TRUE(printer.Print("Information for Computer, \tafter a tab").ok());
    EXPECT_EQ(this->X(), 0.0);
    const double line18 = this->Y() - 960.5;
    EXPECT_GE(line18, 18 * 20.0) << "at least the font's size";
    // The empty text moves down the same line, and nothing else.
    ASSERT_TRUE(printer.Print("").ok());
    EXPECT_EQ(this->X(), 0.0);
    EXPECT_NEAR(this->Y(), 960.5 + 2 * line18, 1e-6);

    ASSERT_TRUE(printer.SetFontSize(12).ok());
    const double before = this->Y();
    ASSERT_TRUE(printer.Print("\t\tFileSystem: NTFS").ok());
    const double line12 = this->Y() - before;
    EXPECT_GE(line12, 12 * 20.0);
    EXPECT_LT(line12, line18);

    // A new page starts at its top left corner in the font set before.
    ASSERT_TRUE(printer.NewPage().ok());
    EXPECT_EQ(this->X(), 0.0);
    EXPECT_EQ(this->Y(), 0.0);
    ASSERT_TRUE(printer.SetCurrentX(1000).ok());
    ASSERT_TRUE(printer.Print("second page").ok());
    EXPECT_NEAR(this->Y(), line12, 1e-6);
}

TYPED_TEST_P(PrinterContract, EndDocReturnsToTheTopLeftCorner) {
    IPrinter& printer = this->printer();
    ASSERT_TRUE(printer.SetCurrentX(500).ok());
    ASSERT_TRUE(printer.SetCurrentY(700).ok());
    ASSERT_TRUE(printer.EndDoc().ok());
    EXPECT_EQ(this->X(), 0.0);
    EXPECT_EQ(this->Y(), 0.0);
}

// The Print command breaks a long line at the longest start that fits, so
// widths must grow with the text, and places the rest of a line past its
// leading tabs, so tabs in front must add their own width.
TYPED_TEST_P(PrinterContract, TextWidthGrowsWithTheTextAndCountsLeadingTabs) {
    IPrinter& printer = this->printer();
    ASSERT_TRUE(printer.SetFontSize(12).ok());
    EXPECT_EQ(this->Width(""), 0.0);

    const std::string line = "\tPath Name: C:\\Program Files\\Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC\tx  y";
    double previous = 0.0;
    for (std::size_t n = 1; n <= line.size(); ++n) {
        // Whole UTF-8 sequences only, as the Print command cuts them.
        if (n < line.size() && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) continue;
        const double w = this->Width(std::string_view(line).substr(0, n));
        EXPECT_GT(w, previous) << "the first " << n << " bytes";
        previous = w;
    }

    const double tab = this->Width("\t");
    EXPECT_GT(tab, this->Width("i"));
    EXPECT_NEAR(this->Width("\t\t"), 2 * tab, 1e-6);
    EXPECT_NEAR(this->Width("\t\tDescription: Local Fixed Disk"),
                2 * tab + this->Width("Description: Local Fixed Disk"), 1e-6);

    // The width follows the font size, and reading it moves nothing.
    const double at12 = this->Width("Information for Computer, ");
    ASSERT_TRUE(printer.SetFontSize(18).ok());
    EXPECT_GT(this->Width("Information for Computer, "), at12);
    ASSERT_TRUE(printer.SetCurrentX(4000).ok());
    (void)this->Width("Information for Computer, ");
    (void)printer.ScaleWidth();
    EXPECT_EQ(this->X(), 4000.0);
    EXPECT_EQ(this->Y(), 0.0);
}

TYPED_TEST_P(PrinterContract, BadValuesAreRefusedAndChangeNothing) {
    IPrinter& printer = this->printer();
    ASSERT_TRUE(printer.SetFontSize(12).ok());
    const double width12 = this->Width("Platform ID: NT Platform");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double points : {0.0, -12.0, nan, inf, 1e9}) {
        this->ExpectInvalidValue(printer.SetFontSize(points), "FontSize " + std::to_string(points));
    }
    EXPECT_EQ(this->Width("Platform ID: NT Platform"), width12) << "the font stays as it was";
    for (const std::int16_t copies : {std::int16_t{0}, std::int16_t{-1}}) {
        this->ExpectInvalidValue(printer.SetCopies(copies), "Copies " + std::to_string(copies));
    }
    ASSERT_TRUE(printer.SetCurrentX(1000).ok());
    ASSERT_TRUE(printer.SetCurrentY(2400).ok());
    for (const double twips : {nan, inf, -inf}) {
        this->ExpectInvalidValue(printer.SetCurrentX(twips), "CurrentX " + std::to_string(twips));
        this->ExpectInvalidValue(printer.SetCurrentY(twips), "CurrentY " + std::to_string(twips));
    }
    EXPECT_EQ(this->X(), 1000.0);
    EXPECT_EQ(this->Y(), 2400.0);
    // The printer goes on as before.
    ASSERT_TRUE(printer.Print("still printing").ok());
    EXPECT_EQ(this->X(), 0.0);
}

REGISTER_TYPED_TEST_SUITE_P(PrinterContract, DriverNameNamesTheDefaultPrinter,
                            PrintDrawsAtThePositionThenMovesToTheNextLine, EndDocReturnsToTheTopLeftCorner,
                            TextWidthGrowsWithTheTextAndCountsLeadingTabs, BadValuesAreRefusedAndChangeNothing);

}  // namespace quorvel::contract
