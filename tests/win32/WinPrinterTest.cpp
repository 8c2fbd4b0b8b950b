// The GDI printer on the default printer (CUPS' cups-pdf queue under Wine):
// what the real device gives beyond the contract (tests/platform/
// PrinterContract.h): a page of real paper, lines near the font's height, and
// a document that reaches the printer.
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

TEST_F(PrinterTest, ThePageIsTheDefaultPrintersPaperAndALineIsNearTheFontsHeight) {
    // The contract asks for at least 4 inches and at least the font's size;
    // the device gives a Letter or A4 page less its margins, and a line
    // little taller than the font.
    auto height = printer->ScaleHeight();
    ASSERT_TRUE(height.ok());
    EXPECT_GT(height.value(), 8.0 * 1440);
    EXPECT_LT(height.value(), 12.0 * 1440);
    for (const double points : {12.0, 18.0}) {
        SCOPED_TRACE(points);
        ASSERT_TRUE(printer->SetFontSize(points).ok());
        const double before = Y();
        ASSERT_TRUE(printer->Print("Information for Computer, ").ok());
        EXPECT_GE(Y() - before, points * 20.0);  // 20 twips a point
        EXPECT_LE(Y() - before, points * 20.0 * 1.5);
    }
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
