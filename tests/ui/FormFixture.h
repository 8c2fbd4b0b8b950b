// frmQuorvel on the substitute platform: the worlds are set up first, then
// Load() creates the window and runs its start-up.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/SimFaults.h"
#include "platform/sim/SimNetApi.h"
#include "platform/sim/SimPrinter.h"
#include "platform/sim/SimSaveDialog.h"
#include "platform/sim/SimTextFiles.h"
#include "platform/sim/SimToolkit.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/Transcript.h"
#include "ui/frmQuorvel.h"

namespace quorvel::test {

using sim::SaveAnswer;
using sim::SimFault;

// 500 is the platform the Execute tests expect to be listed as "NT Platform".
inline sim::SimWorkstation Workstation(std::string langroup) {
    sim::SimWorkstation w;
    w.platform_id = 500;
    w.ver_major = 5;
    w.langroup = std::move(langroup);
    return w;
}

// The comment is set even when it is empty; a row with no comment at all has to be built by hand.
inline sim::SimServerRecord Server(std::string name, std::string comment) {
    sim::SimServerRecord r;
    r.name = std::move(name);
    r.comment = std::move(comment);
    return r;
}

// The worlds are plain members that a test may change freely until Load(). The substitutes and the
// window exist only after it, and calling Load() again replaces them all.
class FormTest : public ::testing::Test {
protected:
    FormTest() {
        // A folder of its own, also when several test programs run at once.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name tell tests apart; the random number separates two runs of the same
        // test.
        folder_ = std::filesystem::temp_directory_path() /
                  ("quorvel-ui-" + std::string(test->test_suite_name()) + "-" + test->name() + "-" +
                   std::to_string(std::random_device{}()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);

        net.localComputerName = "ADMIN01";
        net.workstation[""] = Workstation("CORP");
        net.workstation["ADMIN01"] = Workstation("CORP");
        net.serversStatus = 0;
        // ADMIN01's row gives the local entry its comment, "Admin". FILES comes out as entry 1 of
        // the computer list.
        net.servers = {Server("ADMIN01", "Admin"), Server("FILES", "File server")};
        net.workstation["FILES"] = Workstation("CORP");

        sim::SimPrinterWorld p;
        p.driver = "LaserJet";
        p.scaleHeight = 15840;
        // 15840 holds exactly 66 lines of 240 or 44 of 360.
        p.lineHeight = {{12, 240}, {18, 360}};
        printerWorld = p;
    }
    ~FormTest() override {
        // The window goes first, since it was built on the substitutes, and before its folder is
        // removed. The error_code form keeps a failed removal from throwing out of the destructor.
        form_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // Creates the window over the worlds as they stand and raises Load.
    void Load() {
        // One plan and one transcript are shared, so calls to different substitutes are recorded
        // in a single order. The network and WMI substitutes take no plan; their failures are set
        // up in their worlds.
        faults_ = std::make_unique<sim::FaultPlan>(faultList);
        view_ = std::make_unique<sim::SimFormView>(&transcript, faults_.get());
        printer_ = std::make_unique<sim::SimPrinter>(printerWorld, &transcript, faults_.get());
        dialog_ = std::make_unique<sim::SimSaveDialog>(&transcript, faults_.get());
        files_ = std::make_unique<sim::SimTextFiles>(folder_, &transcript, faults_.get());
        netApi_ = std::make_unique<sim::SimNetApi>(net, &transcript);
        wmiApi_ = std::make_unique<sim::SimWmi>(wmi, &transcript);
        // Comes last because the platform is made by dereferencing the six pointers filled above.
        form_ = std::make_unique<frmQuorvel>(
            FormPlatform{*view_, *printer_, *dialog_, *files_, *netApi_, *wmiApi_, LocaleSettings{}});
        form_->Form_Load();
    }

    // This and the accessors below dereference pointers that are null until Load() has run.
    frmQuorvel& form() { return *form_; }
    sim::SimFormView& view() { return *view_; }
    sim::SimPrinter& printer() { return *printer_; }
    sim::SimSaveDialog& dialog() { return *dialog_; }
    sim::SimNetApi& netApi() { return *netApi_; }
    sim::FaultPlan& faults() { return *faults_; }

    // The user clicks entry k of the computer list.
    void Select(int k) {
        // A failed ASSERT leaves only this helper, not the test that called it; the click is then
        // not raised.
        ASSERT_TRUE(view_->computers().Select(k));
        form_->lstComputers_Click();
    }
    // Puts lines in the report list as Execute would, without recording them.
    void SetReport(const std::vector<std::string>& lines) {
        sim::SimListBox& list = view_->machineInfo();
        ASSERT_TRUE(list.Clear());
        for (const std::string& l : lines) ASSERT_TRUE(list.AddItem(l));
        // Drops everything recorded so far, including the lines from Load() and Select(), not just
        // those made here.
        transcript.clear();
    }
    std::vector<std::string> Report() const { return view_->machineInfo().items(); }
    // Transcript lines recorded since the last clear, starting with prefix.
    std::vector<std::string> Lines(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : transcript.lines()) {
            // Matches the start of the line, not a whole word, so a short prefix may catch more
            // than one kind of call.
            if (l.starts_with(prefix)) out.push_back(l);
        }
        return out;
    }
    // Read from the view, not the transcript, so they are counted from the last Load() and not
    // from the last transcript.clear().
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const sim::SimMessage& m : view_->messages()) {
            out.push_back(std::to_string(m.buttons) + " " + m.title + "|" + m.prompt);
        }
        return out;
    }

    std::filesystem::path File(const std::string& name) const { return folder_ / name; }
    // Binary, so that line endings are compared as they were written. A file that cannot be opened
    // gives an empty string, just like an empty file.
    static std::string Bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::vector<std::string> FolderContents() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_)) {
            names.push_back(e.path().filename().string());
        }
        // The directory iterator promises no order, so the names are sorted to compare with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    sim::SimNetWorld net;
    sim::SimWmiWorld wmi;
    std::optional<sim::SimPrinterWorld> printerWorld;
    // Read by Load(); a fault added afterwards has no effect until the next one.
    std::vector<SimFault> faultList;
    sim::Transcript transcript;

private:
    std::filesystem::path folder_;
    std::unique_ptr<sim::FaultPlan> faults_;
    std::unique_ptr<sim::SimFormView> view_;
    std::unique_ptr<sim::SimPrinter> printer_;
    std::unique_ptr<sim::SimSaveDialog> dialog_;
    std::unique_ptr<sim::SimTextFiles> files_;
    std::unique_ptr<sim::SimNetApi> netApi_;
    std::unique_ptr<sim::SimWmi> wmiApi_;
    // Declared after the substitutes it uses, so it is also destroyed before them.
    std::unique_ptr<frmQuorvel> form_;
};

// The 28 lines of an inventory that found nothing.
inline std::vector<std::string> EmptyInventory() { return std::vector<std::string>(28, ": "); }

}  // namespace quorvel::test
