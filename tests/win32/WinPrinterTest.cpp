// The GDI printer on the default printer (CUPS' cups-pdf queue under Wine):
// measurements before the document starts, line advance by the font, pages,
// and a document that reaches the printer.
#include <windows.h>

#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/WinUi.h"
#include "tests/win32/Win32TestFiles.h"

namespace quorvel::win32 {
namespace {

bool HasDefaultPrinter() {
    DWORD size = 0;
    GetDefaultPrinterW(nullptr, &size);
    return size > 0;
}

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDefaultPrinter()) GTEST_SKIP() << "no default printer";
    }

    double Y() {
        auto y = printer->CurrentY();
        EXPECT_TRUE(y.ok());
        return y.ok() ? y.value() : -1.0;
    }

    std::unique_ptr<IPrinter> printer = CreatePrinter();
};

TEST_F(PrinterTest, DriverNameAnswersForTheDefaultPrinter) {
    // Wine names a CUPS queue's driver after the queue, so only its presence
    // can be told here.
    auto driver = printer->DriverName();
    ASSERT_TRUE(driver.ok());
    EXPECT_FALSE(driver.value().empty());
}

TEST_F(PrinterTest, PositionsAreTwipsAndEachLineMovesDownByTheFontsHeight) {
    // Before any output: the position and the page height already answer.
    auto height = printer->ScaleHeight();
    ASSERT_TRUE(height.ok());
    EXPECT_GT(height.value(), 8.0 * 1440);  // a Letter or A4 page less its margins
    EXPECT_LT(height.value(), 12.0 * 1440);
    EXPECT_EQ(Y(), 0.0);

    ASSERT_TRUE(printer->SetCopies(1).ok());
    ASSERT_TRUE(printer->SetFontSize(18).ok());
    ASSERT_TRUE(printer->Print("").ok());
    const double line18 = Y();
    EXPECT_GE(line18, 18 * 20.0);  // at least the em height, 20 twips a point
    EXPECT_LE(line18, 18 * 20.0 * 1.5);

    ASSERT_TRUE(printer->SetCurrentY(line18 + 600).ok());
    EXPECT_EQ(Y(), line18 + 600);
    ASSERT_TRUE(printer->SetCurrentX(4000).ok());
    ASSERT_TRUE(printer->Print("Information for Computer, \tWith a tab").ok());
    EXPECT_EQ(printer->CurrentX().value(), 0.0);
    EXPECT_NEAR(Y(), 2 * line18 + 600, 1e-6);

    ASSERT_TRUE(printer->SetFontSize(12).ok());
    const double before = Y();
    ASSERT_TRUE(printer->Print("\t\tTwo tabs in front").ok());
    const double line12 = Y() - before;
    EXPECT_GE(line12, 12 * 20.0);
    EXPECT_LT(line12, line18);

    ASSERT_TRUE(printer->NewPage().ok());
    EXPECT_EQ(printer->CurrentX().value(), 0.0);
    EXPECT_EQ(Y(), 0.0);
    ASSERT_TRUE(printer->Print("second page").ok());
    EXPECT_DOUBLE_EQ(Y(), line12);  // the 12-point font carries over the page break
    ASSERT_TRUE(printer->EndDoc().ok());
    EXPECT_EQ(Y(), 0.0);
}

TEST_F(PrinterTest, BadValuesAreRefusedWithoutSpoilingTheDocument) {
    for (double points : {0.0, -12.0, 1e9}) {
        const Status s = printer->SetFontSize(points);
        ASSERT_FALSE(s.ok()) << points;
        EXPECT_EQ(s.error().number, 380);
    }
    EXPECT_FALSE(printer->SetCopies(0).ok());
    ASSERT_TRUE(printer->SetFontSize(12).ok());
    ASSERT_TRUE(printer->Print("still printing").ok());
    EXPECT_TRUE(printer->EndDoc().ok());
}

TEST_F(PrinterTest, AFinishedDocumentArrivesAtThePrinter) {
    const char* pdfDir = std::getenv("QUORVEL_PDF_DIR");
    if (pdfDir == nullptr) GTEST_SKIP() << "QUORVEL_PDF_DIR not set (cups-pdf not started)";
    std::string folder = std::string("Z:") + pdfDir;
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    const std::vector<std::string> before = testfiles::FolderEntries(folder);
    ASSERT_TRUE(printer->SetFontSize(12).ok());
    ASSERT_TRUE(printer->Print("Quorvel printer test").ok());
    ASSERT_TRUE(printer->EndDoc().ok());
    // cups-pdf writes the file once the job has passed through CUPS.
    const ULONGLONG end = GetTickCount64() + 60000;
    while (testfiles::FolderEntries(folder).size() <= before.size() && GetTickCount64() < end) Sleep(200);
    const std::vector<std::string> after = testfiles::FolderEntries(folder);
    EXPECT_GT(after.size(), before.size());
    for (const std::string& name : after) {
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            DeleteFileW(Widen(folder + "\\" + name).c_str());
        }
    }
}

}  // namespace
}  // namespace quorvel::win32
