// The program's one window: start-up, the computer list, Execute, Print,
// Save, Exit. Written against the toolkit interfaces alone, so it runs the
// same on Windows and on the substitute platform.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netdir/clsAPI.h"
#include "platform/Locale.h"
#include "platform/NetApi.h"
#include "platform/Printer.h"
#include "platform/SaveDialog.h"
#include "platform/TextFile.h"
#include "platform/Toolkit.h"
#include "platform/Wmi.h"

namespace quorvel {

// Everything the window reaches outside itself.
struct FormPlatform {
    IFormView& view;
    IPrinter& printer;
    ISaveDialog& dialog;  // CommonDialog1
    ITextFiles& files;
    INetApi& net;
    IWmiScripting& wmi;
    LocaleSettings locale;
};

class frmQuorvel {
public:
    explicit frmQuorvel(FormPlatform platform);

    // Events, raised by the toolkit.
    void Form_Load();
    void lstComputers_Click();
    void lstComputers_DblClick();
    void cmdExecute_Click();
    void cmdPrint_Click();
    void cmdSave_Click();
    void cmdExit_Click();

private:
    void LoadComputerList();
    // The Execute run; computerName is set as soon as it is known, for the
    // error box.
    Status Execute(std::string& computerName);
    void Print();
    void Save();
    // The entry whose report is shown: Print's title, Save's proposed name.
    std::string ReportEntry();
    // Print position steps; a failed read or write skips the step. MoveRight
    // gives the position it leaves, nullopt when it cannot be read.
    std::optional<double> MoveRight(double twips);
    void MoveDown(double twips);
    // The title is moved left before it is broken; a report line is followed
    // by the page test after each of its pieces.
    enum class PrintedText { Title, ReportLine };
    // Prints text from x (nullopt: not known) so that none of it runs past the
    // right edge, in pieces when it does not fit, one Print each.
    void PrintInPage(std::string_view text, std::optional<double> x, PrintedText kind);
    // The pieces text is printed in and where every piece after the first starts.
    struct Pieces {
        std::vector<std::string_view> texts;
        double nextX = 0;
    };
    Pieces FitToPage(std::string_view text, std::optional<double> x, PrintedText kind);
    // The foot-of-page test; a failed read counts as a full page.
    bool PageIsFull();

    FormPlatform p_;
    std::unique_ptr<clsAPI> m_objAPI;
    std::string m_strLocalComputerName;
    std::vector<std::string> m_strComments;
    // The list entry whose report the report list holds: Print's title and
    // Save's proposed name come from it, not from what is selected now.
    std::optional<std::string> m_strReportEntry;
};

}  // namespace quorvel
