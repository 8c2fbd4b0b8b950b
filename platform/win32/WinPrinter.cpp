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
#include <variant>
#include <vector>

#include "platform/Errors.h"
#include "platform/Printer.h"
#include "platform/win32/WinHandles.h"
#include "platform/win32/WinUi.h"
#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {
namespace {

// The largest size the font dialog of the toolkit offers.
constexpr double kMaxFontPoints = 2160.0;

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

// The printer's DC and what was measured of it, with the font made for it
// selected in; the DC's own font goes back in before either is deleted.
struct PrinterDC {
    DeviceContext dc;
    int dpiX = 0;
    int dpiY = 0;
    std::wstring face;
    FontHandle font;
    Selection fontSelected;  // of the first font made: puts the DC's own back
};

class WinPrinter final : public IPrinter {
public:
    WinPrinter() = default;
    ~WinPrinter() override { AbortDocument(); }
    WinPrinter(const WinPrinter&) = delete;
    WinPrinter& operator=(const WinPrinter&) = delete;

    Result<std::string> DriverName() override {
        // Every Print command begins here: a document abandoned after a failed
        // start is forgotten, so the next one can be tried afresh.
        if (Failure()) Forget();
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
        if (const Error* failed = Failure()) return *failed;
        if (copies < 1) return kErrInvalidPropertyValue;
        copies_ = copies;
        // The copies go into the DC when it is made; one made early (to measure)
        // is made again, as long as the document has not begun.
        if (std::holds_alternative<Measuring>(state_)) state_ = NoDC{};
        return {};
    }

    Status SetFontSize(double points) override {
        if (const Error* failed = Failure()) return *failed;
        if (!(points > 0.0 && points <= kMaxFontPoints)) return kErrInvalidPropertyValue;
        fontPoints_ = points;
        if (Status s = EnsureDC(); !s) return s;
        return ApplyFont();
    }

    Result<double> CurrentX() override {
        if (const Error* failed = Failure()) return *failed;
        return x_;
    }
    Status SetCurrentX(double twips) override {
        if (const Error* failed = Failure()) return *failed;
        if (!std::isfinite(twips)) return kErrInvalidPropertyValue;
        x_ = twips;
        return {};
    }
    Result<double> CurrentY() override {
        if (const Error* failed = Failure()) return *failed;
        return y_;
    }
    Status SetCurrentY(double twips) override {
        if (const Error* failed = Failure()) return *failed;
        if (!std::isfinite(twips)) return kErrInvalidPropertyValue;
        y_ = twips;
        return {};
    }

    Result<double> ScaleHeight() override {
        if (Status s = EnsureDC(); !s) return s.error();
        return GetDeviceCaps(DC(), VERTRES) * static_cast<double>(kTwipsPerInch) / Current().dpiY;
    }

    Result<double> ScaleWidth() override {
        if (Status s = EnsureDC(); !s) return s.error();
        return GetDeviceCaps(DC(), HORZRES) * static_cast<double>(kTwipsPerInch) / Current().dpiX;
    }

    Result<double> TextWidth(std::string_view text) override {
        if (Status s = EnsureDC(); !s) return s.error();
        const Result<long long> width = LayOut(Widen(text), nullptr);
        if (!width) return width.error();
        return static_cast<double>(width.value()) * static_cast<double>(kTwipsPerInch) / Current().dpiX;
    }

    Status Print(std::string_view text) override {
        if (Status s = EnsureDocument(); !s) return s;
        if (!text.empty()) {
            const std::wstring wide = Widen(text);
            std::vector<Run> runs;
            // A line the driver refuses is lost alone; the document goes on.
            if (!LayOut(wide, &runs)) return kErrPrinter;
            const int x = Device(x_, Current().dpiX);
            const int y = Device(y_, Current().dpiY);
            // Every character placed at the advance that was measured, so the
            // text takes on paper the width TextWidth gave: a driver whose
            // fonts advance a little more would otherwise run past the edge.
            for (const Run& run : runs) {
                if (!ExtTextOutW(DC(), x + run.offset, y, 0, nullptr, run.text.data(),
                                 static_cast<UINT>(run.text.size()), run.advances.data())) {
                    return kErrPrinter;
                }
            }
        }
        TEXTMETRICW metrics{};
        if (!GetTextMetricsW(DC(), &metrics)) return Fail(kErrPrinter);
        x_ = 0.0;
        y_ += (metrics.tmHeight + metrics.tmExternalLeading) * static_cast<double>(kTwipsPerInch) / Current().dpiY;
        return {};
    }

    Status NewPage() override {
        if (Status s = EnsureDocument(); !s) return s;
        if (EndPage(DC()) <= 0 || StartPage(DC()) <= 0) return Fail(kErrPrinter);
        x_ = 0.0;
        y_ = 0.0;
        return {};
    }

    Status EndDoc() override {
        if (const Error* failed = Failure()) {
            const Error error = *failed;
            Forget();
            return error;
        }
        Status result;
        if (std::holds_alternative<Printing>(state_)) {
            const bool ended = EndPage(DC()) > 0;
            if (::EndDoc(DC()) <= 0 || !ended) result = kErrPrinter;
        }
        state_ = NoDC{};
        x_ = 0.0;
        y_ = 0.0;
        return result;
    }

private:
    static int Device(double twips, int dpi) {
        const double device = std::round(twips * dpi / static_cast<double>(kTwipsPerInch));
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
        if (!GetTextMetricsW(DC(), &metrics)) return kErrPrinter;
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
                if (!GetTextExtentExPointW(DC(), text.data() + at, length, 0, nullptr, ends.data(), &size)) {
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

    // Where the printer stands in a Print command: no DC yet, a DC made
    // before the document begins (so that positions and heights can be
    // measured), the document begun on it, or a failure that every output
    // reports until the command ends.
    struct NoDC {};
    struct Measuring {
        PrinterDC current;
    };
    struct Printing {
        PrinterDC current;
    };
    struct Failed {
        Error error;
    };
    using State = std::variant<NoDC, Measuring, Printing, Failed>;

    const Error* Failure() const {
        const Failed* failed = std::get_if<Failed>(&state_);
        return failed != nullptr ? &failed->error : nullptr;
    }

    // Only while there is a DC (EnsureDC succeeded).
    PrinterDC& Current() {
        if (Printing* printing = std::get_if<Printing>(&state_)) return printing->current;
        return std::get<Measuring>(state_).current;
    }
    HDC DC() { return Current().dc.get(); }

    Status EnsureDC() {
        if (const Error* failed = Failure()) return *failed;
        if (!std::holds_alternative<NoDC>(state_)) return {};
        std::wstring name = DefaultPrinterName();
        if (name.empty()) return Fail(kErrPrinter);
        std::vector<BYTE> mode = DeviceModeWithCopies(name, copies_);
        PrinterDC made;
        made.dc.Reset(CreateDCW(L"WINSPOOL", name.c_str(), nullptr,
                                mode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(mode.data())));
        if (!made.dc) return Fail(kErrPrinter);
        made.dpiX = GetDeviceCaps(made.dc.get(), LOGPIXELSX);
        made.dpiY = GetDeviceCaps(made.dc.get(), LOGPIXELSY);
        wchar_t face[LF_FACESIZE] = {};
        if (made.dpiX <= 0 || made.dpiY <= 0 || GetTextFaceW(made.dc.get(), LF_FACESIZE, face) == 0) {
            return Fail(kErrPrinter);
        }
        made.face = face;
        state_ = Measuring{std::move(made)};
        if (fontPoints_) return ApplyFont();
        return {};
    }

    Status EnsureDocument() {
        if (Status s = EnsureDC(); !s) return s;
        if (std::holds_alternative<Printing>(state_)) return {};
        DOCINFOW info{};
        info.cbSize = sizeof info;
        info.lpszDocName = L"Quorvel";
        if (StartDocW(DC(), &info) <= 0) return Fail(kErrPrinter);
        state_ = Printing{std::move(std::get<Measuring>(state_).current)};
        if (StartPage(DC()) <= 0) return Fail(kErrPrinter);
        return {};
    }

    // The DC's own face at the size asked for.
    Status ApplyFont() {
        PrinterDC& current = Current();
        const int height = static_cast<int>(std::lround(*fontPoints_ * current.dpiY / 72.0));
        FontHandle font(CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, current.face.c_str()));
        if (!font) return Fail(kErrPrinter);
        if (!current.fontSelected) {
            Selection selected(current.dc.get(), font.get());
            if (!selected) return Fail(kErrPrinter);
            current.fontSelected = std::move(selected);
        } else {
            // The font this one replaces is ours: deleted below, no longer selected.
            const HGDIOBJ previous = SelectObject(current.dc.get(), font.get());
            if (previous == nullptr || previous == HGDI_ERROR) return Fail(kErrPrinter);
        }
        current.font = std::move(font);
        return {};
    }

    // Whatever the printer held is given up; a begun document is aborted.
    Error Fail(Error error) {
        AbortDocument();
        state_ = Failed{error};
        return error;
    }

    void AbortDocument() {
        if (std::holds_alternative<Printing>(state_)) AbortDoc(DC());
    }

    void Forget() {
        state_ = NoDC{};
        x_ = 0.0;
        y_ = 0.0;
    }

    std::int16_t copies_ = 1;
    std::optional<double> fontPoints_;
    double x_ = 0.0;
    double y_ = 0.0;
    State state_;
};

}  // namespace

std::unique_ptr<IPrinter> CreatePrinter() { return std::make_unique<WinPrinter>(); }

}  // namespace quorvel::win32
