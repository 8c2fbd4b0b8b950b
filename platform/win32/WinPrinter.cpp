// The default printer as the window's Printer object: one GDI document from
// the first output to EndDoc, positions kept in twips of the printable area.
#include <windows.h>

#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/win32/WinUi.h"

namespace quorvel::win32 {
namespace {

constexpr double kTwipsPerInch = 1440.0;
// The largest size the font dialog of the toolkit offers.
constexpr double kMaxFontPoints = 2160.0;

std::wstring Widen(std::string_view utf8) {
    const std::u16string u16 = Utf8ToUtf16(utf8);
    return std::wstring(u16.begin(), u16.end());
}

std::string Narrow(const wchar_t* wide) {
    if (wide == nullptr) return {};
    const std::wstring_view view(wide);
    return Utf16ToUtf8(std::u16string(view.begin(), view.end()));
}

// Empty when no default printer is set.
std::wstring DefaultPrinterName() {
    DWORD size = 0;
    if (!GetDefaultPrinterW(nullptr, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return {};
    }
    if (size == 0) return {};
    std::wstring name(size, L'\0');
    if (!GetDefaultPrinterW(name.data(), &size)) return {};
    name.resize(wcsnlen(name.c_str(), name.size()));
    return name;
}

struct PrinterHandleCloser {
    void operator()(HANDLE h) const { ClosePrinter(h); }
};
using PrinterHandle = std::unique_ptr<void, PrinterHandleCloser>;

PrinterHandle OpenPrinterByName(std::wstring& name) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return nullptr;
    return PrinterHandle(h);
}

// The printer's own settings with the number of copies put in; empty when the
// driver gives none, and the DC is then made with its defaults.
std::vector<BYTE> DeviceModeWithCopies(std::wstring& name, std::int16_t copies) {
    PrinterHandle printer = OpenPrinterByName(name);
    if (!printer) return {};
    const LONG size = DocumentPropertiesW(nullptr, printer.get(), name.data(), nullptr, nullptr, 0);
    if (size < static_cast<LONG>(sizeof(DEVMODEW))) return {};
    std::vector<BYTE> buffer(static_cast<std::size_t>(size));
    auto* mode = reinterpret_cast<DEVMODEW*>(buffer.data());
    if (DocumentPropertiesW(nullptr, printer.get(), name.data(), mode, nullptr, DM_OUT_BUFFER) != IDOK) {
        return {};
    }
    mode->dmFields |= DM_COPIES;
    mode->dmCopies = copies;
    return buffer;
}

class WinPrinter final : public IPrinter {
public:
    WinPrinter() = default;
    ~WinPrinter() override { Release(true); }
    WinPrinter(const WinPrinter&) = delete;
    WinPrinter& operator=(const WinPrinter&) = delete;

    Result<std::string> DriverName() override {
        // Every Print command begins here: a document abandoned after a failed
        // start is forgotten, so the next one can be tried afresh.
        if (failed_) Forget();
        std::wstring name = DefaultPrinterName();
        if (name.empty()) return std::string();
        PrinterHandle printer = OpenPrinterByName(name);
        if (!printer) return kErrPrinter;
        DWORD needed = 0;
        GetPrinterW(printer.get(), 2, nullptr, 0, &needed);
        if (needed < sizeof(PRINTER_INFO_2W)) return kErrPrinter;
        std::vector<BYTE> buffer(needed);
        if (!GetPrinterW(printer.get(), 2, buffer.data(), needed, &needed)) return kErrPrinter;
        return Narrow(reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pDriverName);
    }

    Status SetCopies(std::int16_t copies) override {
        if (failed_) return *failed_;
        if (copies < 1) return kErrInvalidPropertyValue;
        copies_ = copies;
        // The copies go into the DC when it is made; one made early (to measure)
        // is made again, as long as the document has not begun.
        if (dc_ != nullptr && !docStarted_) Release(false);
        return {};
    }

    Status SetFontSize(double points) override {
        if (failed_) return *failed_;
        if (!(points > 0.0 && points <= kMaxFontPoints)) return kErrInvalidPropertyValue;
        fontPoints_ = points;
        if (Status s = EnsureDC(); !s) return s;
        return ApplyFont();
    }

    Result<double> CurrentX() override {
        if (failed_) return *failed_;
        return x_;
    }
    Status SetCurrentX(double twips) override {
        if (failed_) return *failed_;
        if (!std::isfinite(twips)) return kErrInvalidPropertyValue;
        x_ = twips;
        return {};
    }
    Result<double> CurrentY() override {
        if (failed_) return *failed_;
        return y_;
    }
    Status SetCurrentY(double twips) override {
        if (failed_) return *failed_;
        if (!std::isfinite(twips)) return kErrInvalidPropertyValue;
        y_ = twips;
        return {};
    }

    Result<double> ScaleHeight() override {
        if (Status s = EnsureDC(); !s) return s.error();
        return GetDeviceCaps(dc_, VERTRES) * kTwipsPerInch / dpiY_;
    }

    Result<double> ScaleWidth() override {
        if (Status s = EnsureDC(); !s) return s.error();
        return GetDeviceCaps(dc_, HORZRES) * kTwipsPerInch / dpiX_;
    }

    Result<double> TextWidth(std::string_view text) override {
        if (Status s = EnsureDC(); !s) return s.error();
        const Result<long long> width = LayOut(Widen(text), nullptr);
        if (!width) return width.error();
        return static_cast<double>(width.value()) * kTwipsPerInch / dpiX_;
    }

    Status Print(std::string_view text) override {
        if (Status s = EnsureDocument(); !s) return s;
        if (!text.empty()) {
            const std::wstring wide = Widen(text);
            std::vector<Run> runs;
            // A line the driver refuses is lost alone; the document goes on.
            if (!LayOut(wide, &runs)) return kErrPrinter;
            const int x = Device(x_, dpiX_);
            const int y = Device(y_, dpiY_);
            // Every character placed at the advance that was measured, so the
            // text takes on paper the width TextWidth gave: a driver whose
            // fonts advance a little more would otherwise run past the edge.
            for (const Run& run : runs) {
                if (!ExtTextOutW(dc_, x + run.offset, y, 0, nullptr, run.text.data(),
                                 static_cast<UINT>(run.text.size()), run.advances.data())) {
                    return kErrPrinter;
                }
            }
        }
        TEXTMETRICW metrics{};
        if (!GetTextMetricsW(dc_, &metrics)) return Fail(kErrPrinter);
        x_ = 0.0;
        y_ += (metrics.tmHeight + metrics.tmExternalLeading) * kTwipsPerInch / dpiY_;
        return {};
    }

    Status NewPage() override {
        if (Status s = EnsureDocument(); !s) return s;
        if (EndPage(dc_) <= 0 || StartPage(dc_) <= 0) return Fail(kErrPrinter);
        x_ = 0.0;
        y_ = 0.0;
        return {};
    }

    Status EndDoc() override {
        if (failed_) {
            const Error error = *failed_;
            Forget();
            return error;
        }
        Status result;
        if (docStarted_) {
            const bool ended = EndPage(dc_) > 0;
            if (::EndDoc(dc_) <= 0 || !ended) result = kErrPrinter;
            docStarted_ = false;
        }
        Release(false);
        x_ = 0.0;
        y_ = 0.0;
        return result;
    }

private:
    static int Device(double twips, int dpi) {
        const double device = std::round(twips * dpi / kTwipsPerInch);
        if (device > 0x3fffffff) return 0x3fffffff;
        if (device < -0x3fffffff) return -0x3fffffff;
        return static_cast<int>(device);
    }

    // A stretch of text between tabs: its offset from the text's start and the
    // advance of each of its characters, in device units.
    struct Run {
        int offset;
        std::wstring_view text;  // at most 0x10000 characters
        std::vector<INT> advances;
    };

    // Where each stretch between tabs goes, and the width of the whole text, in
    // device units of the current font. A tab advances to the next stop, every
    // eight average characters from the text's start, so that a text measures
    // the same wherever it is printed. Print and TextWidth both come here.
    Result<long long> LayOut(std::wstring_view text, std::vector<Run>* runs) {
        TEXTMETRICW metrics{};
        if (!GetTextMetricsW(dc_, &metrics)) return kErrPrinter;
        const long long tab = 8LL * (metrics.tmAveCharWidth > 0 ? metrics.tmAveCharWidth : 1);
        long long x = 0;
        std::size_t start = 0;
        std::vector<INT> ends;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find(L'\t', start), text.size());
            // Runs longer than GDI's int lengths are measured in slices.
            for (std::size_t at = start; at < end;) {
                const int length = static_cast<int>(std::min<std::size_t>(end - at, 0x10000));
                ends.assign(static_cast<std::size_t>(length), 0);
                SIZE size{};
                if (!GetTextExtentExPointW(dc_, text.data() + at, length, 0, nullptr, ends.data(), &size)) {
                    return kErrPrinter;
                }
                if (runs != nullptr && x <= 0x3fffffff) {
                    Run run{static_cast<int>(x), text.substr(at, static_cast<std::size_t>(length)), {}};
                    run.advances.resize(ends.size());
                    for (std::size_t i = 0; i < ends.size(); ++i) run.advances[i] = ends[i] - (i > 0 ? ends[i - 1] : 0);
                    runs->push_back(std::move(run));
                }
                x += size.cx;
                at += static_cast<std::size_t>(length);
            }
            if (end == text.size()) break;
            x = (x / tab + 1) * tab;
            start = end + 1;
        }
        return x;
    }

    // The printer DC, made before the document begins so that positions and
    // heights can be measured.
    Status EnsureDC() {
        if (failed_) return *failed_;
        if (dc_ != nullptr) return {};
        std::wstring name = DefaultPrinterName();
        if (name.empty()) return Fail(kErrPrinter);
        std::vector<BYTE> mode = DeviceModeWithCopies(name, copies_);
        dc_ = CreateDCW(L"WINSPOOL", name.c_str(), nullptr,
                        mode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(mode.data()));
        if (dc_ == nullptr) return Fail(kErrPrinter);
        dpiX_ = GetDeviceCaps(dc_, LOGPIXELSX);
        dpiY_ = GetDeviceCaps(dc_, LOGPIXELSY);
        wchar_t face[LF_FACESIZE] = {};
        if (dpiX_ <= 0 || dpiY_ <= 0 || GetTextFaceW(dc_, LF_FACESIZE, face) == 0) {
            return Fail(kErrPrinter);
        }
        face_ = face;
        if (fontPoints_) return ApplyFont();
        return {};
    }

    Status EnsureDocument() {
        if (Status s = EnsureDC(); !s) return s;
        if (docStarted_) return {};
        DOCINFOW info{};
        info.cbSize = sizeof info;
        info.lpszDocName = L"Quorvel";
        if (StartDocW(dc_, &info) <= 0) return Fail(kErrPrinter);
        docStarted_ = true;
        if (StartPage(dc_) <= 0) return Fail(kErrPrinter);
        return {};
    }

    // The DC's own face at the size asked for.
    Status ApplyFont() {
        const int height = static_cast<int>(std::lround(*fontPoints_ * dpiY_ / 72.0));
        HFONT font = CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, face_.c_str());
        if (font == nullptr) return Fail(kErrPrinter);
        HGDIOBJ previous = SelectObject(dc_, font);
        if (previous == nullptr || previous == HGDI_ERROR) {
            DeleteObject(font);
            return Fail(kErrPrinter);
        }
        if (font_ != nullptr) {
            DeleteObject(font_);
        } else {
            stockFont_ = previous;
        }
        font_ = font;
        return {};
    }

    Error Fail(Error error) {
        Release(true);
        failed_ = error;
        return error;
    }

    void Forget() {
        failed_.reset();
        x_ = 0.0;
        y_ = 0.0;
    }

    void Release(bool abort) {
        if (dc_ == nullptr) return;
        if (docStarted_ && abort) AbortDoc(dc_);
        docStarted_ = false;
        if (font_ != nullptr) {
            SelectObject(dc_, stockFont_);
            DeleteObject(font_);
            font_ = nullptr;
        }
        DeleteDC(dc_);
        dc_ = nullptr;
    }

    std::int16_t copies_ = 1;
    std::optional<double> fontPoints_;
    double x_ = 0.0;
    double y_ = 0.0;
    HDC dc_ = nullptr;
    int dpiX_ = 0;
    int dpiY_ = 0;
    std::wstring face_;
    HFONT font_ = nullptr;
    HGDIOBJ stockFont_ = nullptr;
    bool docStarted_ = false;
    std::optional<Error> failed_;
};

}  // namespace

std::unique_ptr<IPrinter> CreatePrinter() { return std::make_unique<WinPrinter>(); }

}  // namespace quorvel::win32
