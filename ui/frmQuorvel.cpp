#include "ui/frmQuorvel.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "report/ComputerReport.h"

namespace quorvel {
namespace {

constexpr std::string_view kLocalComputerEntry = "[Local Computer]";
constexpr std::string_view kSelectFirst =
    "You must select a computer from the list before clicking [Execute]";
constexpr std::string_view kNoPrinter = "No default printer available";
constexpr std::string_view kPrintTitle = "Information for Computer, ";
constexpr std::string_view kPrintErrorTitle = "Error with Print";
constexpr std::string_view kSaveErrorTitle = "Error with File Save";
constexpr std::string_view kCrLf = "\r\n";

// The printed page, in twips.
struct PrintLayout {
    std::int16_t copies;
    double titleFontSize;
    double lineFontSize;
    double titleGap;       // below the first empty line of page 1
    double titleX;
    double lineX;
    double bottomReserve;  // the page test's margin at the foot
    double pageTopGap;     // at the top of every following page
};
constexpr PrintLayout kPrint{
    .copies = 1,
    .titleFontSize = 18,
    .lineFontSize = 12,
    .titleGap = 600,
    .titleX = 4000,
    .lineX = 1000,
    .bottomReserve = 600,
    .pageTopGap = 600,
};

// The save dialog's settings, written in this order before every showing.
struct SaveDialogSettings {
    bool cancelError;
    std::string_view defaultExt;
    std::string_view dialogTitle;
    std::string_view filter;
    std::int32_t filterIndex;
    std::int32_t flags;
    std::string_view initDir;
};
constexpr SaveDialogSettings kSave{
    .cancelError = true,
    .defaultExt = "TXT",
    .dialogTitle = "Save Computer Information",
    .filter = "Text (*.txt)|*.txt",
    .filterIndex = 1,
    .flags = kOfnOverwritePrompt | kOfnPathMustExist | kOfnNoReadOnlyReturn | kOfnExplorer | kOfnLongNames,
    .initDir = "C:\\",
};
static_assert(kSave.flags == 2656258);

// The proposed name's file part: characters a file name cannot hold become '_'.
std::string FileNamePart(std::string_view entry) {
    std::string out(TrimSpaces(entry));
    for (char& c : out) {
        if (IsForbiddenInFileName(c)) c = '_';
    }
    return out;
}

std::string ErrorBoxText(const Error& e) {
    return "Error: " + e.description + std::string(kCrLf) + "Error Number: " +
           std::to_string(e.number) + std::string(kCrLf) + "Error Source: " + e.source;
}

// The text of the selected computer-list entry; a failed read gives the
// empty text, as when nothing is selected.
std::string SelectedEntry(IListBox& list) {
    const Result<std::int16_t> index = list.ListIndex();
    if (!index) return {};
    Result<std::string> text = list.List(index.value());
    return text ? std::move(text.value()) : std::string();
}

// A failure raised inside a collaborator, as the Execute handler reports it.
Error FromException(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return kErrOutOfMemory;
    return WithDescription(kErrInternal, e.what());
}

}  // namespace

frmQuorvel::frmQuorvel(FormPlatform platform) : p_(std::move(platform)) {}

// ---- Start-up and the computer list -------------------------------------

void frmQuorvel::Form_Load() {
    try {
        m_objAPI = std::make_unique<clsAPI>(p_.net);
        m_strLocalComputerName = m_objAPI->GetLocalMachineName();
        const std::optional<WorkstationInfo> info =
            m_objAPI->GetWorkstationInfo(m_strLocalComputerName);
        // A failed step is skipped: start-up shows nothing and goes on.
        (void)p_.view.lblLogonDomain().SetCaption(info ? info->langroup : std::string());
        LoadComputerList();
        (void)p_.view.lstComputers().SetListIndex(-1);
    } catch (...) {
        // Never let start-up take the program down; the window opens as far as it got.
    }
}

void frmQuorvel::LoadComputerList() {
    IListBox& list = p_.view.lstComputers();
    const std::optional<ServerTable> servers = m_objAPI->GetServers();
    (void)list.Clear();
    // m_strComments keeps one entry per list entry: an entry that could not
    // be added gets no comment either.
    const bool haveLocalEntry = list.AddItem(kLocalComputerEntry).ok();
    m_strComments.assign(haveLocalEntry ? 1 : 0, std::string());
    if (!servers) return;
    for (std::int32_t row = 0; row <= servers->UBound(); ++row) {
        const std::string& name = servers->Cell(row, ServerTable::kName);
        const std::string& comment = servers->Cell(row, ServerTable::kComment);
        if (IsLocalComputersRecord(name, m_strLocalComputerName)) {
            if (haveLocalEntry) m_strComments[0] = comment;
        } else if (list.AddItem(name)) {
            m_strComments.push_back(comment);
        }
    }
}

void frmQuorvel::lstComputers_Click() {
    (void)p_.view.SetMousePointer(kVbHourglass);
    const Result<std::int16_t> index = p_.view.lstComputers().ListIndex();
    if (index && index.value() != -1) (void)p_.view.SetMousePointer(kVbDefault);
}

void frmQuorvel::lstComputers_DblClick() { cmdExecute_Click(); }

void frmQuorvel::cmdExit_Click() { p_.view.Unload(); }

// ---- Execute --------------------------------------------------------------

void frmQuorvel::cmdExecute_Click() {
    std::string computerName;
    Status run;
    try {
        run = Execute(computerName);
    } catch (const std::exception& e) {
        run = FromException(e);
    } catch (...) {
        run = kErrInternal;
    }
    if (run) return;
    // One handler for the whole run: the first failure abandons it.
    try {
        const Error& e = run.error();
        p_.view.MsgBox(computerName + std::string(kCrLf) + "Error Number: " + std::to_string(e.number) +
                           std::string(kCrLf) + "Error: " + e.description,
                       kVbOKOnly);
    } catch (...) {
        // Out of memory for the message itself: the pointer is still restored.
    }
    (void)p_.view.SetMousePointer(kVbDefault);
}

Status frmQuorvel::Execute(std::string& computerName) {
    IListBox& report = p_.view.lstMachineInfo();
    IListBox& computers = p_.view.lstComputers();

    if (Status s = report.Clear(); !s) return s;
    m_strReportEntry.reset();

    const Result<std::int16_t> index = computers.ListIndex();
    if (!index) return index.error();
    const Result<std::string> entry = computers.List(index.value());
    if (!entry) return entry.error();
    computerName = entry.value() == kLocalComputerEntry ? m_strLocalComputerName : entry.value();

    if (TrimSpaces(computerName).empty()) {
        p_.view.MsgBox(kSelectFirst, kVbOKOnly);
        return {};
    }

    if (index.value() < 0 || static_cast<std::size_t>(index.value()) >= m_strComments.size()) {
        return kErrSubscriptOutOfRange;
    }
    const std::string& comment = m_strComments[static_cast<std::size_t>(index.value())];

    // The window creates m_objAPI at Load; an event before it still finds one.
    if (!m_objAPI) m_objAPI = std::make_unique<clsAPI>(p_.net);
    // From here on the report list holds this entry's report.
    m_strReportEntry = entry.value();
    const report::LineSink add = [&report](const std::string& line) { return report.AddItem(line); };
    const Result<report::ComputerReport> made = report::MakeComputerReport(
        *m_objAPI, p_.wmi, p_.locale, computerName, [&comment] { return comment; },
        [this, &add](const report::ComputerReport& soFar) -> Status {
            if (Status s = report::WorkstationLines(soFar, add); !s) return s;
            return p_.view.SetMousePointer(kVbHourglass);
        });
    if (!made) return made.error();
    if (Status s = report::TableLines(made.value(), add); !s) return s;

    return p_.view.SetMousePointer(kVbDefault);
}

std::string frmQuorvel::ReportEntry() {
    // Before any report, the entry selected now.
    return m_strReportEntry ? *m_strReportEntry : SelectedEntry(p_.view.lstComputers());
}

// ---- Print ----------------------------------------------------------------

void frmQuorvel::cmdPrint_Click() {
    try {
        Print();
    } catch (...) {
        // A failing step is skipped; nothing is left to do after an internal failure.
    }
}

void frmQuorvel::Print() {
    IPrinter& printer = p_.printer;

    // A driver name that cannot be read counts as no printer at all.
    const Result<std::string> driver = printer.DriverName();
    if (!driver || driver.value().empty()) {
        p_.view.MsgBox(kNoPrinter, kVbOKOnly);
        return;
    }

    // From here on each failing step is skipped and the next one runs.
    (void)printer.SetCopies(kPrint.copies);
    (void)printer.SetFontSize(kPrint.titleFontSize);

    // The document begins with its first output: if that fails, the job could
    // not be started and nothing else would reach paper.
    if (Status first = printer.Print(""); !first) {
        p_.view.MsgBox(ErrorBoxText(first.error()), kVbExclamation, kPrintErrorTitle);
        return;
    }
    MoveDown(kPrint.titleGap);
    (void)printer.Print("");
    const std::optional<double> titleX = MoveRight(kPrint.titleX);
    PrintInPage(std::string(kPrintTitle) + ReportEntry(), titleX, PrintedText::Title);
    (void)printer.Print("");
    (void)printer.Print("");
    (void)printer.SetFontSize(kPrint.lineFontSize);

    IListBox& report = p_.view.lstMachineInfo();
    const Result<std::int16_t> count = report.ListCount();
    const std::int16_t lines = count ? count.value() : 0;
    for (std::int16_t i = 0; i < lines; ++i) {
        const std::optional<double> x = MoveRight(kPrint.lineX);
        const Result<std::string> text = report.List(i);
        // A line that cannot be read fails the first-character test, which
        // then counts as held.
        if (!text) {
            PrintInPage("\t", x, PrintedText::ReportLine);
        } else if (text.value().starts_with('\t')) {
            PrintInPage("\t" + text.value(), x, PrintedText::ReportLine);
        } else {
            PrintInPage(text.value(), x, PrintedText::ReportLine);
        }
    }
    (void)printer.EndDoc();
}

std::optional<double> frmQuorvel::MoveRight(double twips) {
    const Result<double> x = p_.printer.CurrentX();
    if (!x) return std::nullopt;
    if (!p_.printer.SetCurrentX(x.value() + twips)) return x.value();
    return x.value() + twips;
}

void frmQuorvel::PrintInPage(std::string_view text, std::optional<double> x, PrintedText kind) {
    IPrinter& printer = p_.printer;
    const Pieces pieces = FitToPage(text, x, kind);
    for (std::size_t i = 0; i < pieces.texts.size(); ++i) {
        if (i > 0) (void)printer.SetCurrentX(pieces.nextX);
        (void)printer.Print(pieces.texts[i]);
        if (kind == PrintedText::ReportLine && PageIsFull()) {
            (void)printer.NewPage();
            MoveDown(kPrint.pageTopGap);
            (void)printer.Print("");
        }
    }
}

frmQuorvel::Pieces frmQuorvel::FitToPage(std::string_view text, std::optional<double> x, PrintedText kind) {
    IPrinter& printer = p_.printer;
    // Whatever cannot be measured is printed whole, as it comes.
    const Pieces whole{{text}, 0};
    if (!x) {
        const Result<double> current = printer.CurrentX();
        if (!current) return whole;
        x = current.value();
    }
    const Result<double> pageWidth = printer.ScaleWidth();
    if (!pageWidth) return whole;
    const double right = pageWidth.value();
    Result<double> restWidth = printer.TextWidth(text);
    if (!restWidth) return whole;
    double at = *x;
    if (!(at + restWidth.value() > right)) return whole;

    if (kind == PrintedText::Title) {
        const double left = std::max(0.0, right - restWidth.value());
        if (printer.SetCurrentX(left)) at = left;
        if (!(at + restWidth.value() > right)) return whole;
    }

    // Every piece after the first starts below the text of the first, past
    // the line's leading tabs.
    Pieces pieces;
    pieces.nextX = at;
    const std::size_t tabs = std::min(text.find_first_not_of('\t'), text.size());
    if (tabs > 0) {
        const Result<double> indent = printer.TextWidth(text.substr(0, tabs));
        if (!indent) return whole;
        pieces.nextX += indent.value();
    }

    std::string_view rest = text;
    while (at + restWidth.value() > right) {
        // The ends of the rest's characters (UTF-8 sequences kept whole); the
        // last one, the whole rest, is known not to fit.
        std::vector<std::size_t> ends;
        for (std::size_t i = 1; i <= rest.size(); ++i) {
            if (i == rest.size() || (static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) ends.push_back(i);
        }
        if (ends.size() < 2) break;
        // The longest start that fits, at least one character: doubling steps
        // from one character, then halving between the last start that fit and
        // the first that did not.
        std::size_t fits = 0;
        std::size_t tooLong = ends.size() - 1;
        for (std::size_t probe = 1; probe < tooLong; probe = probe * 2 + 1) {
            const Result<double> w = printer.TextWidth(rest.substr(0, ends[probe]));
            if (!w) return whole;
            if (at + w.value() > right) {
                tooLong = probe;
                break;
            }
            fits = probe;
        }
        while (tooLong - fits > 1) {
            const std::size_t probe = fits + (tooLong - fits) / 2;
            const Result<double> w = printer.TextWidth(rest.substr(0, ends[probe]));
            if (!w) return whole;
            (at + w.value() > right ? tooLong : fits) = probe;
        }
        std::string_view piece = rest.substr(0, ends[fits]);
        // Break after the piece's last space, unless that is its first character.
        if (const std::size_t space = piece.rfind(' '); space != std::string_view::npos && space > 0) {
            piece = piece.substr(0, space + 1);
        }
        pieces.texts.push_back(piece);
        rest.remove_prefix(piece.size());
        at = pieces.nextX;
        restWidth = printer.TextWidth(rest);
        if (!restWidth) return whole;
    }
    pieces.texts.push_back(rest);
    return pieces;
}

void frmQuorvel::MoveDown(double twips) {
    if (const Result<double> y = p_.printer.CurrentY()) (void)p_.printer.SetCurrentY(y.value() + twips);
}

bool frmQuorvel::PageIsFull() {
    const Result<double> height = p_.printer.ScaleHeight();
    if (!height) return true;  // a failed test counts as held
    const Result<double> y = p_.printer.CurrentY();
    if (!y) return true;
    // The printer's positions are single-precision values.
    return static_cast<float>(y.value()) >=
           static_cast<float>(height.value()) - static_cast<float>(kPrint.bottomReserve);
}

// ---- Save -----------------------------------------------------------------

void frmQuorvel::cmdSave_Click() {
    try {
        Save();
    } catch (...) {
        // A failing step is skipped; nothing is left to do after an internal failure.
    }
}

void frmQuorvel::Save() {
    ISaveDialog& dialog = p_.dialog;
    dialog.SetCancelError(kSave.cancelError);
    dialog.SetDefaultExt(kSave.defaultExt);
    dialog.SetDialogTitle(kSave.dialogTitle);
    dialog.SetFileName("C:\\" + FileNamePart(ReportEntry()) + ".TXT");
    dialog.SetFilter(kSave.filter);
    dialog.SetFilterIndex(kSave.filterIndex);
    dialog.SetFlags(kSave.flags);
    dialog.SetInitDir(kSave.initDir);

    if (const Status shown = dialog.ShowSave(); !shown) {
        if (shown.error().number == kCdlCancel) return;
        p_.view.MsgBox(ErrorBoxText(shown.error()), kVbExclamation, kSaveErrorTitle);
        return;
    }

    Result<std::unique_ptr<ITextFile>> opened = p_.files.OpenForOutput(dialog.FileName());
    if (!opened) {
        p_.view.MsgBox(ErrorBoxText(opened.error()), kVbExclamation, kSaveErrorTitle);
        return;
    }
    ITextFile& file = *opened.value();

    // Every line is attempted; the first failure is the one reported.
    std::optional<Error> failure;
    IListBox& report = p_.view.lstMachineInfo();
    const Result<std::int16_t> count = report.ListCount();
    const std::int16_t lines = count ? count.value() : 0;
    for (std::int16_t i = 0; i < lines; ++i) {
        const Result<std::string> text = report.List(i);
        if (!text) continue;  // a line that cannot be read is skipped
        if (Status s = file.WriteLine(text.value()); !s && !failure) failure = s.error();
    }
    if (Status s = file.Close(); !s && !failure) failure = s.error();
    if (failure) p_.view.MsgBox(ErrorBoxText(*failure), kVbExclamation, kSaveErrorTitle);
}

}  // namespace quorvel
