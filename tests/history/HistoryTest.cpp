// The history on SQLite files: runs over computers that change between
// them, what --changes makes of them, growth, runs that fail or are killed
// part-way, databases that are not ours, read-only files, hostile values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "history/History.h"
#include "history/Schema.h"
#include "history/SqliteStore.h"
#include "tests/history/Fixtures.h"

namespace quorvel::history {
namespace {

namespace fs = std::filesystem;
using testing::Computer;
using testing::FindBlock;
using testing::NightOf;
using testing::Unreachable;
using testing::ValueOf;

// Stores made-up runs in a SQLite file through StoreRun, checks what ReadChanges and ChangesCsv
// make of them, and checks that a run that fails leaves the file's content alone. HistoryTest
// gives each test a folder of its own and the path of a database that does not exist yet. StoreRun
// creates that file; the fixture's helpers open it again in Existing mode for one call, so they
// see what was really committed. StoppingStore stands between StoreRun and a real store to break
// off the writing at a chosen row.
std::unique_ptr<IHistoryStore> Open(const std::string& db, OpenMode mode = OpenMode::Existing) {
    Result<std::unique_ptr<IHistoryStore>> store = OpenSqliteStore(db, mode);
    EXPECT_TRUE(store) << store.error().description;
    return store ? std::move(store.value()) : nullptr;
}

// Binary mode keeps line ends untranslated on Windows, so a comparison covers the bytes as stored.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // create_directory returns false for a folder that already exists, so a clash with another
        // test process leads to a new number instead of a shared folder. After 100 clashes folder_
        // is still empty and the assertion stops the test.
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("quorvel-history-" + std::to_string(random()));
            if (fs::create_directory(candidate)) folder_ = candidate;
        }
        ASSERT_FALSE(folder_.empty());
        // One test writes as an unprivileged user, who must be able to enter this folder and
        // create files in it.
        fs::permissions(folder_, fs::perms::all);
        db_ = (folder_ / "history.db").string();
    }
    void TearDown() override {
        std::error_code ec;
        // A test may have left the folder read-only, and then its files could not be deleted. The
        // error_code forms report a failure without throwing.
        fs::permissions(folder_, fs::perms::owner_all, ec);
        fs::remove_all(folder_, ec);
    }

    // An empty list asks for all computers. A failure is recorded here besides giving an empty
    // result, so a test that expects no rows still fails.
    std::vector<ChangeRow> Changes(const std::vector<std::string>& computers = {}) {
        Result<std::unique_ptr<IHistoryStore>> store = OpenSqliteStore(db_, OpenMode::Existing);
        EXPECT_TRUE(store) << store.error().description;
        if (!store) return {};
        Result<std::vector<ChangeRow>> rows = ReadChanges(*store.value(), computers);
        EXPECT_TRUE(rows) << rows.error().description;
        return rows ? rows.value() : std::vector<ChangeRow>{};
    }

    // Every row of every table, and the schema version: the file's content.
    std::string Dump() {
        Result<std::unique_ptr<IHistoryStore>> store = OpenSqliteStore(db_, OpenMode::Existing);
        if (!store) return "cannot open: " + store.error().description;
        std::ostringstream out;
        out << "version " << store.value()->SchemaVersion().value() << '\n';
        for (const char* table : {"runs", "computers", "states", "state_values", "computer_runs", "disk_free"}) {
            auto statement = store.value()->Prepare(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2");
            // A table that does not exist cannot be prepared and is passed over, so a database
            // without the history tables still gives a dump.
            if (!statement) continue;
            const Result<std::vector<SqlRow>> rows = statement.value()->Query({});
            if (!rows) return "cannot read: " + rows.error().description;
            for (const SqlRow& row : rows.value()) {
                out << table;
                for (const SqlValue& v : row) out << '|' << TextOf(v);
                out << '\n';
            }
        }
        return out.str();
    }

    // SQLite answers with one row reading ok when it finds no problem, and otherwise with rows
    // that describe the problems, of which the first is returned. An error on opening comes back
    // as text too, so it also differs from ok.
    std::string IntegrityCheck() {
        auto store = OpenSqliteStore(db_, OpenMode::Existing);
        if (!store) return store.error().description;
        auto rows = store.value()->Prepare("PRAGMA integrity_check").value()->Query({});
        return rows && !rows.value().empty() ? TextOf(rows.value()[0][0]) : "no answer";
    }

    fs::path folder_;
    // The helpers read this at each call, so a test may point it elsewhere below folder_, which
    // TearDown removes as a whole.
    std::string db_;
};

// Change, Section, Item, Property, Old, New.
using Row = std::vector<std::string>;

std::vector<Row> Rows(const std::vector<ChangeRow>& rows) {
    std::vector<Row> out;
    for (const ChangeRow& r : rows) out.push_back({r.change, r.section, r.item, r.property, r.oldValue, r.newValue});
    return out;
}

void RemoveBlock(ComputerRun& c, const std::string& section, const std::string& item) {
    std::erase_if(c.blocks, [&](const Block& b) { return b.section == section && b.item == item; });
}

// Each case alters a copy of the same computer, so the expected rows are the difference made by
// its function. An empty list means that nothing may be reported.
TEST_F(HistoryTest, TwoRunsGiveTheChangesBetweenThem) {
    const struct {
        const char* name;
        std::function<void(ComputerRun&)> change;
        std::vector<Row> rows;
    } cases[] = {
        {"nothing changed", [](ComputerRun&) {}, {}},
        {"share added",
         [](ComputerRun& c) { c.blocks.push_back({"Share", "Backup", {{"Name", "Backup"}, {"Path", "D:\\Backup"}}}); },
         {{"added", "Share", "Backup", "", "", ""}}},
        {"service stopped", [](ComputerRun& c) { RemoveBlock(c, "Service", "Service number 7"); },
         {{"removed", "Service", "Service number 7", "", "", ""}}},
        {"OS version changed",
         [](ComputerRun& c) {
             // Caption is altered first but Version is expected first: the rows do not follow the
             // order of the edits.
             ValueOf(c.computerValues, "Caption") = "Microsoft Windows 11 Pro";
             ValueOf(c.computerValues, "Version") = "10.0.22631";
         },
         {{"changed", "Computer", "", "Version", "10.0.19045", "10.0.22631"},
          {"changed", "Computer", "", "Caption", "Microsoft Windows 10 Pro", "Microsoft Windows 11 Pro"}}},
        {"disk resized", [](ComputerRun& c) { ValueOf(FindBlock(c, "LogicalDisk", "D:")->properties, "Size") = "1000204886016"; },
         {{"changed", "LogicalDisk", "D:", "Size", "511101108224", "1000204886016"}}},
        {"what changes by itself is no change",
         [](ComputerRun& c) {
             // Each text gets a 1 at its end and so really differs, yet no row may come of it. The
             // same holds for the free disk space and the seconds below.
             for (const char* p : {"FreePhysicalMemory", "FreeVirtualMemory", "FreeSpaceInPagingFiles",
                                   "NumberOfProcesses", "NumberOfUsers", "UserName"}) {
                 ValueOf(c.computerValues, p) += "1";
             }
             ValueOf(FindBlock(c, "LogicalDisk", "C:")->properties, "FreeSpace") = "1024";
             c.seconds = 9.5;
         },
         {}},
        {"gone unreachable", [](ComputerRun& c) { c = Unreachable("WEB01"); },
         {{"status", "", "", "", "ok", "unreachable"}}},
        {"a block name twice",
         [](ComputerRun& c) {
             // The second block of the same name gets a number in its item and counts as added.
             // The first stays HP LaserJet and is not compared with PCL6.
             c.blocks.push_back({"Printer", "HP LaserJet", {{"Name", "HP LaserJet"}, {"DriverName", "PCL6"}}});
         },
         {{"added", "Printer", "HP LaserJet (2)", "", "", ""}}},
        {"a value emptied, one filled, the workstation comment",
         [](ComputerRun& c) {
             // A property that goes from empty to filled, or back, is reported as changed with one
             // side empty; added and removed are for whole blocks.
             ValueOf(FindBlock(c, "Printer", "HP LaserJet")->properties, "ShareName") = "HP";
             ValueOf(FindBlock(c, "Share", "Scans")->properties, "Path") = "";
             ValueOf(c.computerValues, "WorkstationComments") = "Room 4, \"north\"";
         },
         {{"changed", "Computer", "", "WorkstationComments", "Main office", "Room 4, \"north\""},
          {"changed", "Printer", "HP LaserJet", "ShareName", "", "HP"},
          {"changed", "Share", "Scans", "Path", "C:\\Shares\\Scans", ""}}},
        {"sections in report order, items ascending",
         [](ComputerRun& c) {
             // Zeta goes in front of all blocks and Alpha behind them, yet the rows come as Alpha,
             // Public, Zeta: a block's place in the run does not decide the order.
             c.blocks.insert(c.blocks.begin(), {"Share", "Zeta", {{"Name", "Zeta"}}});
             c.blocks.push_back({"Share", "Alpha", {{"Name", "Alpha"}}});
             RemoveBlock(c, "Share", "Public");
             ValueOf(FindBlock(c, "LogicalDisk", "E:")->properties, "FileSystem") = "ReFS";
             ValueOf(FindBlock(c, "LogicalDisk", "E:")->properties, "VolumeName") = "Data";
             ValueOf(c.computerValues, "NumberOfProcessors") = "16";
         },
         {{"changed", "Computer", "", "NumberOfProcessors", "8", "16"},
          {"changed", "LogicalDisk", "E:", "FileSystem", "NTFS", "ReFS"},
          {"changed", "LogicalDisk", "E:", "VolumeName", "System", "Data"},
          {"added", "Share", "Alpha", "", "", ""},
          {"removed", "Share", "Public", "", "", ""},
          {"added", "Share", "Zeta", "", "", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(db_);
        ComputerRun before = Computer("WEB01", 20);
        ComputerRun after = before;
        after.started = "2026-12-25T02:00:00Z";
        c.change(after);
        ASSERT_TRUE(StoreRun(db_, NightOf({before})));
        ASSERT_TRUE(StoreRun(db_, NightOf({after})));
        const std::vector<ChangeRow> changes = Changes();
        EXPECT_EQ(Rows(changes), c.rows);
        for (const ChangeRow& r : changes) {
            EXPECT_EQ(r.computer, "WEB01");
            // NightOf gives both runs the same start, so the two differing times have to come from
            // the computers' own started values.
            EXPECT_EQ(r.previous, "2026-12-24T02:00:00Z");
            EXPECT_EQ(r.latest, after.started);
        }
    }
}

// The latest run is set against the last one before it in which the computer answered, even when
// failed runs lie between. With no earlier answer there is nothing to compare and no row.
TEST_F(HistoryTest, ThreeRunsCompareTheLatestWithTheLastAnswerBeforeIt) {
    ComputerRun first = Computer("FILES", 5);
    ComputerRun changed = first;
    ValueOf(changed.computerValues, "Version") = "10.0.22631";
    const struct {
        const char* name;
        std::vector<ComputerRun> runs;
        std::vector<Row> rows;
        const char* previous;
    } cases[] = {
        {"answered, unreachable, answered changed", {first, Unreachable("FILES"), changed},
         {{"changed", "Computer", "", "Version", "10.0.19045", "10.0.22631"}}, "2026-12-24T02:00:00Z"},
        {"answered, timed out, unreachable", {first, [] { auto c = Unreachable("FILES"); c.status = "timed out"; return c; }(), Unreachable("files")},
         {{"status", "", "", "", "ok", "unreachable"}}, "2026-12-24T02:00:00Z"},
        {"changed, then the same again", {first, changed, changed}, {}, ""},
        {"changed back to the first", {first, changed, first},
         {{"changed", "Computer", "", "Version", "10.0.22631", "10.0.19045"}}, "2026-12-24T02:00:00Z"},
        {"never answered before the latest", {Unreachable("FILES"), Unreachable("FILES"), first}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(db_);
        // Each entry becomes a run of its own. Answered ones start on 24 December and failed ones
        // on 25 December, so the expected previous time shows that a failed run was passed over.
        for (const ComputerRun& computer : c.runs) ASSERT_TRUE(StoreRun(db_, NightOf({computer})));
        const std::vector<ChangeRow> changes = Changes();
        EXPECT_EQ(Rows(changes), c.rows);
        if (!changes.empty()) {
            EXPECT_EQ(changes[0].previous, c.previous);
            // The second case ends with files after two runs of FILES: the runs are matched
            // without regard to letter case, and the latest spelling is shown.
            EXPECT_EQ(changes[0].computer, c.runs.back().computer) << "the name as the latest run gave it";
        }
    }
}

TEST_F(HistoryTest, ChangesAreInNameOrderAndOnlyForTheComputersAsked) {
    std::vector<ComputerRun> night1, night2;
    for (const char* name : {"beta", "ALPHA", "\xCE\xA9MEGA", "gamma"}) {
        night1.push_back(Computer(name, 2));
        night2.push_back(Computer(name, 2));
        ValueOf(night2.back().computerValues, "Organization") = "New Ltd";
    }
    ASSERT_TRUE(StoreRun(db_, NightOf(night1)));
    ASSERT_TRUE(StoreRun(db_, NightOf(night2)));
    std::vector<std::string> order;
    for (const ChangeRow& r : Changes()) order.push_back(r.computer);
    EXPECT_EQ(order, (std::vector<std::string>{"ALPHA", "beta", "gamma", "\xCE\xA9MEGA"}));
    order.clear();
    // Blanks around a name and its letter case do not matter, an unknown name adds nothing, and
    // the rows keep name order although Gamma is asked for first.
    for (const ChangeRow& r : Changes({"  Gamma ", "alpha", "NOSUCH"})) order.push_back(r.computer);
    EXPECT_EQ(order, (std::vector<std::string>{"ALPHA", "gamma"}));
}

TEST_F(HistoryTest, TheCsvReadsBack) {
    ComputerRun before = Computer("WEB01", 1);
    ComputerRun after = before;
    after.started = "2026-12-25T02:00:00Z";
    // A comma, quotes and a line break are what force a CSV field into quotes; the quotes inside
    // are doubled in the expected text below.
    ValueOf(after.computerValues, "WorkstationComments") = "Room 4, \"north\"\r\nsecond line";
    ASSERT_TRUE(StoreRun(db_, NightOf({before})));
    ASSERT_TRUE(StoreRun(db_, NightOf({after})));
    const Result<std::string> csv = ChangesCsv(db_, {});
    ASSERT_TRUE(csv) << csv.error().description;
    // The text starts with the UTF-8 byte order mark and records end in CR LF. The break inside
    // the quoted field belongs to the value, so this file has two records but three lines.
    EXPECT_EQ(csv.value(),
              "\xEF\xBB\xBF"
              "Computer,Previous,Latest,Change,Section,Item,Property,Old,New\r\n"
              "WEB01,2026-12-24T02:00:00Z,2026-12-25T02:00:00Z,changed,Computer,,WorkstationComments,Main office,"
              "\"Room 4, \"\"north\"\"\r\nsecond line\"\r\n");
    fs::remove(db_);
    ASSERT_TRUE(StoreRun(db_, NightOf({before})));
    EXPECT_EQ(ChangesCsv(db_, {}).value(),
              "\xEF\xBB\xBF"
              "Computer,Previous,Latest,Change,Section,Item,Property,Old,New\r\n")
        << "one run: nothing to compare";
}

// Measures the growth on nights when only the values that move by themselves differ. The service
// paths alone come to 1800 bytes a computer (40 times 45), so writing an unchanged state out again
// would break the limit.
TEST_F(HistoryTest, AnUnchangedComputerCostsAtMost256BytesANightBesideItsChangingValues) {
    constexpr int kComputers = 1000;
    constexpr int kNights = 4;
    std::vector<ComputerRun> computers;
    for (int i = 0; i < kComputers; ++i) computers.push_back(Computer("PC" + std::to_string(10000 + i), 40));
    std::vector<std::uintmax_t> sizes;
    std::size_t changingBytes = 0;
    for (int night = 0; night < kNights; ++night) {
        // Starts from zero each night, so after the loop it holds the last night's bytes alone, to
        // match the growth of a single night.
        changingBytes = 0;
        for (ComputerRun& c : computers) {
            // What changes by itself changes every night.
            for (const char* p : {"FreePhysicalMemory", "FreeVirtualMemory", "NumberOfProcesses"}) {
                std::string& v = ValueOf(c.computerValues, p);
                // The step grows with the night, and each night builds on the text written back
                // before: 187 would become 188, 196, 211 and 233.
                v = std::to_string(std::stoll(v) + night * 7 + 1);
            }
            for (const char* d : {"C:", "D:", "E:"}) {
                std::string& v = ValueOf(FindBlock(c, "LogicalDisk", d)->properties, "FreeSpace");
                v = std::to_string(std::stoll(v) - night * 4096);
                changingBytes += v.size();
            }
            for (const std::string_view p : kRunColumns) changingBytes += ValueOf(c.computerValues, std::string(p)).size();
        }
        ASSERT_TRUE(StoreRun(db_, NightOf(computers)));
        sizes.push_back(fs::file_size(db_));
    }
    // Pages still in a log would be missing from the size of the database file, and the sizes
    // taken above would be too small.
    ASSERT_FALSE(fs::exists(db_ + "-wal")) << "the last connection's close checkpoints the log";
    // Starting from the size after the second night keeps the first, which stores the states in
    // full, out of the figure. Two nights lie between sizes[1] and the last size, hence the
    // division by kNights - 2.
    const std::uintmax_t grown = sizes.back() - sizes[1];
    const std::uintmax_t perNight = grown / (kNights - 2);
    std::cout << "history: first night " << sizes[0] << " bytes; an unchanged night " << perNight << " bytes, "
              << perNight / kComputers << " a computer (" << changingBytes / kComputers
              << " of them its changing values)\n";
    EXPECT_LE(perNight, kComputers * 256 + changingBytes + 8192);
}

TEST_F(HistoryTest, ADatabaseThatIsNotOursIsRefusedAndLeftAsItWas) {
    const struct {
        const char* name;
        // The lambdas must return void, because ASSERT_TRUE inside them leaves the function with a
        // plain return.
        std::function<void()> make;
        const char* error;
    } cases[] = {
        {"a text file", [&] { std::ofstream(db_) << "computers: 12\n"; }, "file is not a database"},
        {"another program's database",
         [&] {
             auto store = Open(db_, OpenMode::CreateWhenMissing);
             ASSERT_TRUE(store->ExecuteSql("CREATE TABLE invoices (id INTEGER PRIMARY KEY, total TEXT)"));
         },
         "not a Quorvel history: the database holds tables of its own"},
        {"a history of another version",
         [&] {
             ASSERT_TRUE(StoreRun(db_, NightOf({Computer("WEB01", 1)})));
             // Raises the version of an otherwise complete history, so the refusal rests on the
             // number alone. The 2 and the 1 in the message are kSchemaVersion + 1 and
             // kSchemaVersion, and have to change along with it.
             ASSERT_TRUE(Open(db_)->SetSchemaVersion(kSchemaVersion + 1));
         },
         "a Quorvel history of another version (2); this program keeps version 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(db_);
        c.make();
        const std::string bytes = ReadBytes(db_);
        const Status stored = StoreRun(db_, NightOf({Computer("WEB01", 1)}));
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().description, c.error);
        const Result<std::string> csv = ChangesCsv(db_, {});
        ASSERT_FALSE(csv);
        EXPECT_EQ(csv.error().description, c.error);
        EXPECT_EQ(ReadBytes(db_), bytes);
    }
    fs::remove(db_);
    const Result<std::string> missing = ChangesCsv(db_, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description, "no such history file");
    EXPECT_FALSE(fs::exists(db_)) << "--changes makes no history";
}

TEST_F(HistoryTest, ANewHistoryIsMadeWithItsFolders) {
    db_ = (folder_ / "inventory" / "nightly" / "history.db").string();
    ASSERT_TRUE(StoreRun(db_, NightOf({Computer("WEB01", 1)})));
    EXPECT_EQ(IntegrityCheck(), "ok");
    EXPECT_THAT(Dump(), ::testing::HasSubstr("version 1\n"));
}

// A store that passes everything on, until the Nth row written: then the
// write fails, or the process is killed.
class StoppingStore final : public IHistoryStore {
public:
    // The inner store is held by reference and must outlive this one. rows is the number of the
    // write that stops, counted from 1.
    StoppingStore(IHistoryStore& inner, int rows, bool kill) : inner_(inner), left_(rows), kill_(kill) {}

    Status BeginWrite() override { return inner_.BeginWrite(); }
    Status BeginRead() override { return inner_.BeginRead(); }
    Status Commit() override { return inner_.Commit(); }
    void Rollback() override { inner_.Rollback(); }
    Result<std::int64_t> SchemaVersion() override { return inner_.SchemaVersion(); }
    Status SetSchemaVersion(std::int64_t v) override { return inner_.SetSchemaVersion(v); }
    Result<bool> HoldsTables() override { return inner_.HoldsTables(); }
    Status ExecuteSql(std::string_view sql) override { return inner_.ExecuteSql(sql); }
    // Rows are written through statements, so each prepared one is wrapped to be counted; a failed
    // prepare is passed back as it is.
    Result<std::unique_ptr<IStatement>> Prepare(std::string_view sql) override {
        auto statement = inner_.Prepare(sql);
        if (!statement) return statement;
        return std::unique_ptr<IStatement>(std::make_unique<Statement>(*this, std::move(statement.value())));
    }

private:
    struct Statement final : IStatement {
        Statement(StoppingStore& store, std::unique_ptr<IStatement> inner) : store_(store), inner_(std::move(inner)) {}
        Status Execute(SqlParams p) override {
            // The count belongs to the store and is shared by its statements, so 3 means the third
            // Execute of the whole run, whichever statement makes it. Query and Flush do not
            // count. After the stop the number goes below zero and later calls pass through.
            if (--store_.left_ == 0) {
#ifndef _WIN32
                // SIGKILL cannot be caught, so no destructor or rollback runs in the process. On
                // Windows the flag has no effect and the error below is returned.
                if (store_.kill_) std::raise(SIGKILL);
#endif
                return Error{5, "disk went away", "test"};
            }
            return inner_->Execute(p);
        }
        Status Flush() override { return inner_->Flush(); }
        Result<std::vector<SqlRow>> Query(SqlParams p) override { return inner_->Query(p); }
        StoppingStore& store_;
        std::unique_ptr<IStatement> inner_;
    };

    IHistoryStore& inner_;
    int left_;
    bool kill_;
};

TEST_F(HistoryTest, ARunStoppedPartWayLeavesTheDatabaseAsItWas) {
    ComputerRun pc = Computer("WEB01", 30);
    ASSERT_TRUE(StoreRun(db_, NightOf({pc, Unreachable("OLDBOX")})));
    const std::string before = Dump();
    ComputerRun changed = pc;
    ValueOf(changed.computerValues, "Version") = "10.0.22631";
    const RunRecord next = NightOf({changed, Computer("NEWBOX", 30)});
    // The first row, an early one and one far into the run. The run has to write at least 150
    // rows, or the last round would store it and fail the test.
    for (const int rows : {1, 3, 150}) {
        SCOPED_TRACE(rows);
        {
            auto inner = Open(db_);
            StoppingStore stopping(*inner, rows, false);
            const Status stored = StoreRun(stopping, next);
            ASSERT_FALSE(stored);
            EXPECT_EQ(stored.error().description, "disk went away");
        }
        EXPECT_EQ(Dump(), before);
#ifndef _WIN32
        // The statement runs in a child process, so the kill does not end the test itself. If the
        // stop were not reached, the child would exit with 0 and fail the expectation.
        EXPECT_EXIT(
            {
                auto inner = Open(db_);
                StoppingStore stopping(*inner, rows, true);
                (void)StoreRun(stopping, next);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        EXPECT_EQ(IntegrityCheck(), "ok");
        EXPECT_EQ(Dump(), before);
#endif
    }
    ASSERT_TRUE(StoreRun(db_, next)) << "the next run is stored as usual";
    EXPECT_EQ(Rows(Changes({"WEB01"})), (std::vector<Row>{{"changed", "Computer", "", "Version", "10.0.19045", "10.0.22631"}}));
}

#ifndef _WIN32
// The first case closes the file alone to writing; the second also keeps SQLite from creating its
// side files in the folder. The child's exit code tells how it went: 3 for the expected error, 1
// when the run was stored, 2 when it could not give up root.
TEST_F(HistoryTest, ARunThatCannotWriteItsFileFailsAndLeavesIt) {
    ASSERT_TRUE(StoreRun(db_, NightOf({Computer("WEB01", 2)})));
    const std::string before = ReadBytes(db_);
    const struct {
        const char* name;
        fs::perms folder;
    } cases[] = {
        {"the file read-only", fs::perms::all},
        {"the file and its folder read-only", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                   fs::perms::group_exec | fs::perms::others_read |
                                                   fs::perms::others_exec},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(db_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(folder_, c.folder);
        // Root writes whatever the permissions say: the run is made as nobody.
        EXPECT_EXIT(
            {
                if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(2);
                const Status stored = StoreRun(db_, NightOf({Computer("NEWBOX", 2)}));
                if (stored) std::_Exit(1);
                std::cerr << stored.error().description << '\n';
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(3), "readonly|unable to open");
        fs::permissions(folder_, fs::perms::owner_all);
        EXPECT_EQ(ReadBytes(db_), before);
    }
}

#endif

TEST_F(HistoryTest, HostileValuesAreStoredAsTheyAre) {
    const std::vector<std::string> hostile = {
        "x'); DROP TABLE runs; --",
        "'; DELETE FROM computers WHERE '1'='1",
        "\"; UPDATE states SET digest = ''; --",
        "1 OR 1=1",
        "' || (SELECT name_key FROM computers) || '",
        "\xE2\x80\x9Cquoted\xE2\x80\x9D \xF0\x9F\x96\xA5 \\'\\\"%_*",
    };
    std::vector<ComputerRun> night1, night2;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string& h = hostile[i];
        ComputerRun c = Computer("PC" + std::to_string(i) + h, 1);
        c.problems = h;
        ValueOf(c.computerValues, "WorkstationComments") = h;
        ValueOf(c.computerValues, "UserName") = h;
        c.blocks.push_back({"Share", h, {{"Name", h}, {"Path", h}}});
        night1.push_back(c);
        // Three edits from here on, so three rows are expected: a changed value, a changed path
        // and an added printer. The comment and user name hold the same text on both nights and
        // must give none.
        ValueOf(c.computerValues, "Organization") = h;
        ValueOf(FindBlock(c, "Share", h)->properties, "Path") = h + h;
        c.blocks.push_back({"Printer", h, {{"Name", h}}});
        night2.push_back(c);
    }
    ASSERT_TRUE(StoreRun(db_, NightOf(night1)));
    ASSERT_TRUE(StoreRun(db_, NightOf(night2)));
    EXPECT_EQ(IntegrityCheck(), "ok");
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string& h = hostile[i];
        SCOPED_TRACE(h);
        const std::vector<ChangeRow> changes = Changes({"PC" + std::to_string(i) + h});
        ASSERT_EQ(changes.size(), 3u);
        EXPECT_EQ(changes[0].computer, "PC" + std::to_string(i) + h);
        EXPECT_EQ(Rows(changes), (std::vector<Row>{{"changed", "Computer", "", "Organization", "Example Ltd", h},
                                                  {"added", "Printer", h, "", "", ""},
                                                  {"changed", "Share", h, "Path", h, h + h}}));
    }
    const std::string dump = Dump();
    // Dump puts the first column right after the table name, so this looks for the numbers 2, 6
    // and 12 there: two runs, six computers, and two states for each computer, as its second night
    // differs from its first.
    for (const char* table : {"runs|2|", "computers|6|", "states|12|"}) EXPECT_THAT(dump, ::testing::HasSubstr(table));
}

// Both threads start without a file, so creating the database is part of the race. Each call opens
// the file by itself, and neither may fail because the other is writing.
TEST_F(HistoryTest, TwoRunsWritingOneFileAtOnceBothSucceed) {
    // Under Wine this is also SQLite's WAL and locking on Windows files.
    std::vector<ComputerRun> a, b;
    for (int i = 0; i < 300; ++i) {
        a.push_back(Computer("A" + std::to_string(i), 10));
        b.push_back(Computer("B" + std::to_string(i), 10));
    }
    // Each thread writes to its own Status, which is read after both joins, so no lock is needed.
    Status first, second;
    std::thread one([&] { first = StoreRun(db_, NightOf(a)); });
    std::thread two([&] { second = StoreRun(db_, NightOf(b)); });
    one.join();
    two.join();
    ASSERT_TRUE(first) << first.error().description;
    ASSERT_TRUE(second) << second.error().description;
    const std::string dump = Dump();
    EXPECT_THAT(dump, ::testing::HasSubstr("runs|2|"));
    EXPECT_THAT(dump, ::testing::HasSubstr("computer_runs|600|"));
    EXPECT_EQ(IntegrityCheck(), "ok");
    auto store = Open(db_);
    ASSERT_TRUE(store);
    // SQLite keeps WAL mode in the database file, so a new connection still reports it after the
    // writers are gone.
    const auto mode = store->Prepare("PRAGMA journal_mode").value()->Query({});
    ASSERT_TRUE(mode && !mode.value().empty());
    EXPECT_EQ(TextOf(mode.value()[0][0]), "wal");
}

}  // namespace
}  // namespace quorvel::history
