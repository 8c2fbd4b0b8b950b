// quorvel-sim WORLD.json SCRIPT: runs the window's logic on the substitute
// platform, feeds it the script's events and prints the transcript.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

#include "platform/WholeFile.h"
#include "platform/sim/SimDateTimeFormat.h"
#include "platform/sim/SimNetApi.h"
#include "platform/sim/SimPrinter.h"
#include "platform/sim/SimSaveDialog.h"
#include "platform/sim/SimTextFiles.h"
#include "platform/sim/SimToolkit.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/Transcript.h"
#include "platform/sim/WorldFile.h"
#include "tools/quorvel-sim/ScriptFile.h"
#include "ui/frmQuorvel.h"

namespace {

using namespace quorvel;
using namespace quorvel::sim;

class ReadError : public std::exception {
public:
    explicit ReadError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

template <class Parse>
auto ReadInput(const std::string& path, Parse parse) {
    // Only a regular file: a pipe or a device as the world or the script never
    // blocks the sim nor fills its memory; a world is as large as its author makes it.
    const Result<std::string> text = ReadWholeFile(path, std::numeric_limits<std::uintmax_t>::max());
    if (!text) throw ReadError(path + ": " + text.error().description);
    try {
        return parse(text.value());
    } catch (const InputError& e) {
        throw ReadError(e.At(path));
    }
}

void Dump(Transcript& t, const SimListBox& list) {
    const auto& items = list.items();
    for (std::size_t k = 0; k < items.size(); ++k) {
        t.Line("item " + list.name() + " " + std::to_string(k) + " " + Transcript::Escape(items[k]));
    }
    t.Line("count " + list.name() + " " + std::to_string(items.size()));
}

int Run(const std::string& worldPath, const std::string& scriptPath) {
    const SimWorldFile world = ReadInput(worldPath, ParseWorld);
    const std::vector<ScriptCommand> script = ReadInput(scriptPath, ParseScript);

    Transcript transcript(&std::cout);
    FaultPlan faults(world.faults);
    SimFormView view(&transcript, &faults);
    SimPrinter printer(world.printer, &transcript, &faults);
    SimSaveDialog dialog(&transcript, &faults);
    SimTextFiles files(".", &transcript, &faults);
    SimNetApi net(world.net, &transcript, &world.network);
    SimWmi wmi(world.wmi, &transcript, &world.network);

    // Dates and times through the substitute's formatter, as on Windows through the system's.
    LocaleSettings locale = world.locale;
    locale.dateTime = std::make_shared<SimDateTimeFormat>(world.locale);

    frmQuorvel form(FormPlatform{view, printer, dialog, files, net, wmi, locale});
    form.Form_Load();
    for (const ScriptCommand& c : script) {
        if (view.unloaded()) break;
        switch (c.kind) {
            case ScriptCommand::Kind::Select:
                // The user can only click an entry that is there.
                if (c.number < 0 || c.number > 32767 ||
                    !view.computers().Select(static_cast<int>(c.number))) {
                    std::cerr << "quorvel-sim: " << scriptPath << ": line " << c.line << ": select "
                              << c.number << ": no such entry in lstComputers, ignored\n";
                    break;
                }
                form.lstComputers_Click();
                break;
            case ScriptCommand::Kind::Unselect:
                view.computers().Select(-1);
                break;
            case ScriptCommand::Kind::ClickList:
                form.lstComputers_Click();
                break;
            case ScriptCommand::Kind::DblClick:
                form.lstComputers_DblClick();
                break;
            case ScriptCommand::Kind::ClickButton:
                if (c.text == "cmdExecute") form.cmdExecute_Click();
                if (c.text == "cmdPrint") form.cmdPrint_Click();
                if (c.text == "cmdSave") form.cmdSave_Click();
                if (c.text == "cmdExit") form.cmdExit_Click();
                break;
            case ScriptCommand::Kind::KeyEsc:
                // cmdExit is the cancel button.
                form.cmdExit_Click();
                break;
            case ScriptCommand::Kind::Answer:
                dialog.Queue(c.answer);
                break;
            case ScriptCommand::Kind::Dump:
                Dump(transcript, c.text == "lstComputers" ? view.computers() : view.machineInfo());
                break;
        }
    }
    std::cout.flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 3) {
            std::cerr << "quorvel-sim: usage: quorvel-sim WORLD.json SCRIPT\n";
            return 2;
        }
        return Run(argv[1], argv[2]);
    } catch (const ReadError& e) {
        std::cout.flush();
        std::cerr << "quorvel-sim: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        // Only 0 and 2 are exit statuses of the sim (a world too large for
        // memory ends here too).
        std::cout.flush();
        std::cerr << "quorvel-sim: internal error: " << e.what() << '\n';
        return 2;
    } catch (...) {
        std::cout.flush();
        std::cerr << "quorvel-sim: internal error\n";
        return 2;
    }
}
