// One computer as the sweep inventories it, its CSV row, and whole sweeps on
// the substitute platform: report files, what stays on disk, CSV, messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/SimFaults.h"
#include "platform/sim/SimNetApi.h"
#include "platform/sim/SimTextFiles.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/Transcript.h"
#include "sweep/Csv.h"
#include "sweep/Sweep.h"
#include "sweep/sim/SimWorkers.h"

namespace quorvel::sweep {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

PropertyValue Text(const char* s) { return PropertyValue::Text(s); }

// ADMIN01 (local, answers everything), FILES (its services break off after
// one of two), OLDBOX (workstation information but no WMI).
std::shared_ptr<SimWorkerWorld> World() {
    // Each call builds a fresh world, so what one test or run changes in it cannot reach another.
    auto world = std::make_shared<SimWorkerWorld>();
    world->net.localComputerName = "ADMIN01";
    world->net.serversStatus = 0;
    for (const char* name : {"admin01", "FILES", "OLDBOX"}) {
        // The workstation entry is keyed ADMIN01 while the server list below spells the name
        // admin01. The comment in the report therefore reads "about admin01", and matching it to
        // the computer must not depend on letter case.
        world->net.workstation[name == std::string("admin01") ? "ADMIN01" : name] = sim::SimWorkstation{};
        sim::SimServerRecord record;
        record.name = name;
        record.comment = std::string("about ") + name;
        world->net.servers.push_back(record);
    }
    // OLDBOX gets no entry here, and that is what makes its WMI connection fail while its
    // workstation information still answers.
    for (const char* name : {"ADMIN01", "FILES"}) {
        auto& classes = world->wmi.computers[name].classes;
        classes["Win32_OperatingSystem"].instances = {{{"Caption", Text("Windows 2000")}, {"Version", Text("5.0")}}};
        classes["Win32_ComputerSystem"].instances = {{{"UserName", Text("CORP\\admin")}}};
        classes["Win32_LogicalDisk"].instances = {{{"Name", Text("C:")}}, {{"Name", Text("D:")}}};
        for (const char* empty : {"Win32_Printer", "Win32_Share", "Win32_NetworkAdapterConfiguration"}) {
            // Indexing alone creates the class without instances. The query then succeeds with a
            // count of 0, which is different from a class that fails.
            classes[empty];
        }
        const sim::SimInstance running = {{"Started", PropertyValue::Boolean(true)}, {"State", Text("Running")},
                                          {"Name", Text("Spooler")}};
        // Two running services, so the RunningServices column reads 2 for ADMIN01; FILES breaks
        // off after the first and reads 1.
        classes["Win32_Service"].instances = {running, running};
    }
    // Instances delivered before the break still count, so the report is partial and keeps what it
    // got.
    world->wmi.computers["FILES"].classes["Win32_Service"].breakAfter = 1;
    world->wmi.computers["FILES"].classes["Win32_Share"].queryError = true;
    return world;
}

// The substitute's calls, written down.
class LoggedPlatform final : public IWorkerPlatform {
public:
    // Both substitutes keep the address of log, and this object must not outlive the world it is
    // built on if they refer to it. InventoryEnded holds the world in a local declared before the
    // platform.
    explicit LoggedPlatform(const SimWorkerWorld& world) : net_(world.net, &log), wmi_(world.wmi, &log) {}
    INetApi& Net() override { return net_; }
    IWmiScripting& Wmi() override { return wmi_; }
    // Nothing here runs against a time limit, so the deadline is dropped.
    void SetDeadline(Clock::time_point) override {}
    void SetAccount(const Account* account) override { wmi_.SetAccount(account); }
    // Declared before net_ and wmi_ because members are constructed in that order and destroyed in
    // reverse: the log exists as long as the two that write to it.
    sim::Transcript log;

private:
    sim::SimNetApi net_;
    sim::SimWmi wmi_;
};

// Inventories one computer directly, with no pool, files or messages, and fills in by hand what
// ReportOf is not given: the seconds and the start time. Pass calls to get the platform calls made
// for this computer alone.
Ended InventoryEnded(const std::string& computer, std::vector<std::string>* calls = nullptr) {
    const auto world = World();
    LoggedPlatform platform(*world);
    const RunContext context{.localName = "ADMIN01", .locale = LocaleSettings{}, .servers = clsAPI(platform.Net()).GetServers(), .account = nullptr};
    // Reading the server list for the context has already written calls down. Emptying the log in
    // place keeps the addresses held by the substitutes valid and leaves only what ReportOf
    // causes.
    platform.log = sim::Transcript();
    Ended ended;
    ended.report = ReportOf(platform, context, computer, [](const WorkstationTexts&) {});
    ended.report.computer = computer;
    // 1.25 is exact in binary and lies halfway between 1.2 and 1.3; the rows below expect 1.2, the
    // even digit.
    ended.seconds = 1.25;
    // The 700 milliseconds check that the Started column cuts fractions: the rows read 22:05:09Z.
    ended.started = std::chrono::sys_days(std::chrono::year{2026} / 12 / 24) + std::chrono::hours(22) +
                    std::chrono::minutes(5) + std::chrono::seconds(9) + std::chrono::milliseconds(700);
    if (calls) *calls = platform.log.lines();
    return ended;
}

TEST(OneComputer, NamesThatAreNotOneComputerMakeNoCall) {
    // The explicit length 7 keeps the embedded NUL and the X behind it; built from the bare
    // literal, the string would end at FILES and name a real computer.
    for (const std::string& name : Names{"A\\B", "FILES/x", std::string("FILES\0X", 7), "\\\\FILES"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> calls;
        const Ended ended = InventoryEnded(name, &calls);
        EXPECT_EQ(ended.report.status, ComputerStatus::Unreachable);
        EXPECT_EQ(report::ProblemsOf(ended.report), "not a computer name");
        // The name is refused before the network or WMI is touched, so the transcript stays empty.
        EXPECT_TRUE(calls.empty());
        // Even without a single value the report has its 28 lines, each an empty label and value
        // around the separator.
        EXPECT_EQ(report::LinesOf(ended.report), Names(28, ": "));
    }
}

TEST(OneComputer, StatusesAndCsvRows) {
    const Ended ok = InventoryEnded("ADMIN01");
    EXPECT_EQ(ok.report.status, ComputerStatus::Ok);
    const Names okRow = CsvRow("ADMIN01", ok);
    ASSERT_EQ(okRow.size(), 40u);
    ASSERT_EQ(CsvHeader().size(), 40u);
    // Columns 0 to 4 describe the run and 5 to 6 come from the workstation information. The 28
    // properties start at 7, hence the 7 + n below, and the last five are section counts.
    EXPECT_EQ(Names(okRow.begin(), okRow.begin() + 7),
              (Names{"ADMIN01", "ok", "", "2026-12-24T22:05:09Z", "1.2", "NT Platform", "about admin01"}));
    EXPECT_EQ(okRow[7 + 13], "5.0");           // Version
    EXPECT_EQ(okRow[7 + 24], "Windows 2000");  // Caption
    EXPECT_EQ(okRow[7 + 27], "CORP\\admin");   // UserName
    EXPECT_EQ(okRow[7 + 0], "");               // TotalPhysicalMemory: not served
    // In the order of the header: two disks, no printers, no shares, two running services, no
    // adapters. A section that answered with nothing reads 0, not empty.
    EXPECT_EQ(Names(okRow.end() - 5, okRow.end()), (Names{"2", "0", "0", "2", "0"}));

    const Ended partial = InventoryEnded("FILES");
    EXPECT_EQ(partial.report.status, ComputerStatus::Partial);
    const Names partialRow = CsvRow("FILES", partial);
    // The problems follow the order in which the sections are read, so Win32_Share stands before
    // Win32_Service. They share one field, separated by semicolons.
    EXPECT_EQ(Names(partialRow.begin(), partialRow.begin() + 7),
              (Names{"FILES", "partial",
                     "Win32_Share: 0x80041010 Invalid class; Win32_Service: 0x80041001 Generic failure",
                     "2026-12-24T22:05:09Z", "1.2", "NT Platform", "about FILES"}));
    // The failed share query also counts 0, so only the Problems column tells it from a computer
    // without shares. The 1 is the service read before the break.
    EXPECT_EQ(Names(partialRow.end() - 5, partialRow.end()), (Names{"2", "0", "0", "1", "0"}));

    // Workstation information but no WMI: the first five and the workstation columns.
    const Ended unreachable = InventoryEnded("OLDBOX");
    EXPECT_EQ(unreachable.report.status, ComputerStatus::Unreachable);
    const Names unreachableRow = CsvRow("OLDBOX", unreachable);
    ASSERT_EQ(unreachableRow.size(), 40u);
    EXPECT_EQ(Names(unreachableRow.begin(), unreachableRow.begin() + 7),
              (Names{"OLDBOX", "unreachable", "connect: 0x800706BA The RPC server is unavailable.",
                     "2026-12-24T22:05:09Z", "1.2", "NT Platform", "about OLDBOX"}));
    // Without WMI even the section counts are empty, so a computer that was not read cannot pass
    // for one with no disks.
    for (std::size_t i = 7; i < unreachableRow.size(); ++i) EXPECT_EQ(unreachableRow[i], "") << i;

    const Ended nothing = InventoryEnded("NOBODY");
    const Names nothingRow = CsvRow("NOBODY", nothing);
    // NOBODY has no workstation information either, so the empty columns begin at 5 instead of 7.
    for (std::size_t i = 5; i < nothingRow.size(); ++i) EXPECT_EQ(nothingRow[i], "") << i;
}

// Binary mode keeps CR LF and the byte-order mark as they are on disk. A file that cannot be
// opened reads as empty text.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class WholeSweep : public ::testing::Test {
protected:
    void SetUp() override {
        // The process's own folder: the same test may run at once in another build (tsan).
        dir = fs::path(::testing::TempDir()) /
              ("sweep-" + std::to_string(::getpid()) + "-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Process numbers are reused, so a folder left behind by a run that was killed may still
        // be here.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a complete sweep into dir and leaves its messages in the fixture. The output folder is
    // two levels deep and not made here, so the sweep has to create it. Files a test wants to find
    // already in place must be written before this call.
    SweepSummary Sweep(const Names& computers, sim::FaultPlan* faults = nullptr, bool csv = true) {
        sim::SimTextFiles files(dir, nullptr, faults);
        SweepRequest request{std::make_shared<const Names>(computers), (dir / "out" / "deeper").string(),
                             csv ? std::optional<std::string>((dir / "summary.csv").string()) : std::nullopt,
                             PoolOptions{2, std::chrono::seconds(10)}};
        // So that a test sees only the messages of its latest sweep.
        messages.clear();
        // The browse list, read once before the pool starts, as the program does.
        const auto world = World();
        sim::SimNetApi net(world->net, nullptr);
        auto context = std::make_shared<const RunContext>(
            RunContext{.localName = "ADMIN01", .locale = LocaleSettings{}, .servers = clsAPI(net).GetServers(), .account = nullptr});
        // The workers get a world of their own; the one above serves only to read the server list.
        SweepSummary summary = RunSweep(request, context, std::make_shared<SimWorkers>(World()), files,
                                        [this](const std::string& m) { messages.push_back(m); });
        // Work the sweep gave up on gets five seconds to end, so that it does not run on into
        // TearDown or the next test.
        EXPECT_TRUE(summary.abandoned == nullptr || summary.abandoned->WaitFor(std::chrono::seconds(5)));
        return summary;
    }

    fs::path dir;
    Names messages;
};

TEST_F(WholeSweep, FilesForThoseThatAnsweredCsvInComputerOrder) {
    const SweepSummary summary = Sweep({"OLDBOX", "ADMIN01", "FILES", "con"});
    // One partial or unreachable computer is enough for status 1, although every file was written.
    EXPECT_EQ(summary.ExitStatus(), 1);
    const fs::path out = dir / "out" / "deeper";
    EXPECT_TRUE(fs::exists(out / "ADMIN01.TXT"));
    EXPECT_TRUE(fs::exists(out / "FILES.TXT"));
    EXPECT_FALSE(fs::exists(out / "OLDBOX.TXT"));
    EXPECT_FALSE(fs::exists(out / "_con.TXT"));
    // Exactly the two reports: a temporary file left behind would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);

    const std::string report = ReadFile(out / "ADMIN01.TXT");
    // The two lines are 26 and 37 characters long with their CR LF, which makes 63.
    EXPECT_EQ(report.substr(0, 63), "Platform ID: NT Platform\r\nWorkstation Comments: about admin01\r\n");
    EXPECT_EQ(report.substr(report.size() - 2), "\r\n");

    const std::string csv = ReadFile(dir / "summary.csv");
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::string> rows;
    // Starts behind the three bytes of the mark and takes the first column of each row. Splitting
    // at CR LF works because no field of this run contains a line break.
    for (std::size_t at = 3; at < csv.size();) {
        const std::size_t end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        rows.push_back(csv.substr(at, csv.find(',', at) - at));
        at = end + 2;
    }
    EXPECT_EQ(rows, (Names{"Computer", "OLDBOX", "ADMIN01", "FILES", "con"}));

    // One line per computer and the closing count.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages.back(), "4 computers: 1 ok, 1 partial, 2 unreachable, 0 timed out");
    std::vector<std::string> progress(messages.begin(), messages.end() - 1);
    // The numbers run in the order of finishing, which the pool does not fix. Each is checked in
    // place, then the prefix of six characters, such as "[1/4] ", is cut so the rest can be sorted
    // and compared.
    for (std::size_t k = 0; k < progress.size(); ++k) {
        EXPECT_EQ(progress[k].rfind("[" + std::to_string(k + 1) + "/4] ", 0), 0u) << progress[k];
        progress[k] = progress[k].substr(6);
    }
    std::sort(progress.begin(), progress.end());
    EXPECT_EQ(progress, (Names{"ADMIN01: ok",
                               "FILES: partial: Win32_Share: 0x80041010 Invalid class; Win32_Service: 0x80041001 "
                               "Generic failure",
                               "OLDBOX: unreachable: connect: 0x800706BA The RPC server is unavailable.",
                               "con: unreachable: connect: 0x800706BA The RPC server is unavailable."}));
}

TEST_F(WholeSweep, LastGoodReportSurvivesAndAFailedReplaceIsNamed) {
    const fs::path out = dir / "out" / "deeper";
    fs::create_directories(out);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the sweep starts.
    std::ofstream(out / "OLDBOX.TXT") << "last night's report";
    std::ofstream(out / "FILES.TXT") << "old files report";
    // The first report's Close fails: FILES's or ADMIN01's, whichever ends first.
    sim::FaultPlan faults({sim::SimFault{"Close", "File", 1, 61, "Disk full"}});
    // OLDBOX has no WMI and writes no report, so the first Close here belongs to FILES. Its old
    // report must survive, which it can only if the new text goes to another file and replaces the
    // old one after a good Close.
    const SweepSummary summary = Sweep({"OLDBOX", "FILES"}, &faults);
    EXPECT_EQ(summary.ExitStatus(), 1);
    EXPECT_EQ(ReadFile(out / "OLDBOX.TXT"), "last night's report");
    EXPECT_EQ(ReadFile(out / "FILES.TXT"), "old files report");
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);  // no temporary left
    const std::string named = (out / "FILES.TXT").string() + ": cannot be written: Disk full";
    EXPECT_NE(std::find(messages.begin(), messages.end(), named), messages.end()) << testing::PrintToString(messages);
}

TEST_F(WholeSweep, FolderThatCannotBeMade) {
    // A plain file named out blocks the creation of out/deeper below it.
    std::ofstream(dir / "out") << "a file where the folder should be";
    const SweepSummary summary = Sweep({"ADMIN01"});
    EXPECT_EQ(summary.ExitStatus(), 1);
    ASSERT_EQ(messages.size(), 1u);
    // Only the beginning is compared, since the system's own wording of the error may follow.
    EXPECT_EQ(messages[0].rfind((dir / "out" / "deeper").string() + ": the folder cannot be made", 0), 0u) << messages[0];
    EXPECT_FALSE(fs::exists(dir / "summary.csv"));
}

TEST_F(WholeSweep, CsvThatCannotBeWrittenIsNamedBeforeAnyComputer) {
    // A folder in the place of the CSV makes it unwritable without relying on permissions, which
    // would not stop a test run as root.
    fs::create_directories(dir / "summary.csv");
    const SweepSummary summary = Sweep({"ADMIN01"});
    EXPECT_EQ(summary.ExitStatus(), 1);
    ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
    EXPECT_EQ(messages[0].rfind((dir / "summary.csv").string() + ": cannot be written: ", 0), 0u) << messages[0];
    EXPECT_FALSE(fs::exists(dir / "out" / "deeper" / "ADMIN01.TXT"));  // nothing inventoried
}

TEST_F(WholeSweep, ACsvWhoseCloseFailsIsNamedAndTheOldOneStays) {
    std::ofstream(dir / "summary.csv") << "last night";
    // Close of the report, then of the CSV: the second Close is the CSV's.
    sim::FaultPlan faults({sim::SimFault{"Close", "File", 2, 61, "Disk full"}});
    const SweepSummary summary = Sweep({"ADMIN01"}, &faults);
    EXPECT_EQ(summary.ExitStatus(), 1);
    EXPECT_EQ(ReadFile(dir / "summary.csv"), "last night");
    // Progress, the failed CSV, then the count. The computer itself still counts as ok; the exit
    // status of 1 comes from the CSV alone.
    ASSERT_EQ(messages.size(), 3u) << testing::PrintToString(messages);
    EXPECT_EQ(messages[1], (dir / "summary.csv").string() + ": cannot be written: Disk full");
    EXPECT_EQ(messages[2], "1 computer: 1 ok, 0 partial, 0 unreachable, 0 timed out");
}

}  // namespace
}  // namespace quorvel::sweep
