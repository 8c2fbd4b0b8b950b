// The history in PostgreSQL over ODBC, against the same runs in an SQLite
// file: the same --changes byte for byte; databases that are not a history;
// runs that fail part-way, commits that do not take, a conflict tried again.
// Run by history-odbc.py, which starts the server and names it in
// QUORVEL_TEST_ODBC ("Driver=...;Server=...;Port=...;Database=...;", without
// a user: each case connects as a role of its own, whose tables are made in
// a schema of its own in the one database).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <utility>

#include "history/History.h"
#include "history/OdbcStore.h"
#include "history/Schema.h"
#include "tests/history/Fixtures.h"

namespace quorvel::history {
namespace {

namespace fs = std::filesystem;
using testing::Computer;
using testing::FindBlock;
using testing::NightOf;
using testing::Unreachable;
using testing::ValueOf;

// Stores the same runs once through ODBC in PostgreSQL and once in an SQLite file, then compares
// the two as text: ChangesOf gives the CSV, Counts the rows of each table. The file's answer is
// the expected one, so the comparison cases spell out no CSV. NewDatabase has to come first for a
// server case, since the role it creates is the one that StoreRun, ChangesCsv and Open then
// connect as. For failures, ForwardingStore and ForwardingStatement stand between StoreRun and the
// real store and replace single commits or rows by errors.
std::string Server() {
    const char* server = std::getenv("QUORVEL_TEST_ODBC");
    // A std::string must not be built from a null pointer, so an unset variable becomes the empty
    // string, which SetUp turns into a failure with a hint.
    return server != nullptr ? server : "";
}

class OdbcHistoryTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no case tries to connect without a
    // server.
    void SetUp() override {
        ASSERT_FALSE(Server().empty()) << "QUORVEL_TEST_ODBC names no server: run through history-odbc.py";
        std::random_device random;
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("quorvel-odbc-" + std::to_string(random()));
            // create_directory returns true only when it made the directory itself. A name that is
            // already taken is passed over for another random number, so TearDown deletes nothing
            // that belongs to another process.
            if (fs::create_directory(candidate)) folder_ = candidate;
        }
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        // The overload with an error code reports trouble there instead of throwing out of
        // TearDown; a leftover folder does not fail the case.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // A role with a schema of its own: its tables are made there.
    std::string NewDatabase() {
        // Static, because GoogleTest builds a new fixture object for each test: a member would
        // start again at 1 and the second test would ask for a role that already exists. Together
        // with the process id the names also differ between runs in parallel, for example
        // case_4711_3 for the third one made by process 4711.
        static int made = 0;
        const std::string role = "case_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        Result<std::unique_ptr<IHistoryStore>> admin = OpenOdbcStore(Server() + "Uid=postgres;");
        EXPECT_TRUE(admin) << admin.error().description;
        // ASSERT macros return without a value and so cannot be used in a function that returns a
        // string; the failure is recorded by the EXPECT above and the function leaves by hand.
        if (!admin) return "";
        EXPECT_TRUE(admin.value()->BeginWrite());
        // The role has to exist before AUTHORIZATION can name it as owner. The schema bears the
        // role's name because PostgreSQL's default search path begins with the schema named like
        // the user, so unqualified table names land there. The lower-case name needs no quotes.
        for (const std::string& sql : {"CREATE ROLE " + role + " LOGIN", "CREATE SCHEMA " + role + " AUTHORIZATION " + role}) {
            const Status s = admin.value()->ExecuteSql(sql);
            EXPECT_TRUE(s) << s.error().description;
        }
        EXPECT_TRUE(admin.value()->Commit());
        // OpenOdbcStore takes the bare connection string, while names for StoreRun, ChangesCsv and
        // OpenStore carry the prefix "odbc:" where a file is just a path. Server() has to end with
        // a semicolon, as Uid is appended directly.
        return "odbc:" + Server() + "Uid=" + role + ";";
    }

    // Only a path is made up here; the file comes into being when a run is first stored in it.
    std::string NewFile() { return (folder_ / ("history-" + std::to_string(++files_) + ".db")).string(); }

    // An error is returned as text in place of the CSV, so a case can compare it with EXPECT_EQ
    // and a mismatch shows the reason.
    static std::string ChangesOf(const std::string& db, const std::vector<std::string>& computers = {}) {
        const Result<std::string> csv = ChangesCsv(db, computers);
        return csv ? csv.value() : "cannot read: " + csv.error().description;
    }

    fs::path folder_;
    int files_ = 0;
};

std::unique_ptr<IHistoryStore> Open(const std::string& db) {
    Result<std::unique_ptr<IHistoryStore>> store = OpenStore(db, OpenMode::CreateWhenMissing);
    EXPECT_TRUE(store) << store.error().description;
    // Ownership of the connection goes to the caller, who closes it by letting the pointer go out
    // of scope.
    return store ? std::move(store.value()) : nullptr;
}

// What a database holds, table by table, in one line.
std::string Counts(const std::string& db) {
    std::unique_ptr<IHistoryStore> store = Open(db);
    if (!store) return "cannot open";
    std::string counts;
    // Counting every table finds rows that the CSV would not show, such as a state stored twice or
    // left behind by a failed run.
    for (const char* table : {"runs", "computers", "states", "state_values", "computer_runs", "disk_free"}) {
        Result<std::unique_ptr<IStatement>> statement = store->Prepare(std::string("SELECT count(*) FROM ") + table);
        if (!statement) return "cannot read: " + statement.error().description;
        const Result<std::vector<SqlRow>> rows = statement.value()->Query({});
        if (!rows) return "cannot read: " + rows.error().description;
        // count(*) without GROUP BY yields exactly one row of one column, also for an empty table,
        // so [0][0] exists whenever the query succeeded.
        counts += std::string(table) + "=" + TextOf(rows.value()[0][0]) + " ";
    }
    store->Rollback();
    return counts;
}

ComputerRun Named(const std::string& name, int services = 12) {
    ComputerRun c = Computer(name, services);
    return c;
}

// The computer is taken by value, so the caller's copy stays as it was. It must have a block
// "Service number 3", since the pointer from FindBlock is used unchecked.
ComputerRun WithService(ComputerRun c, const std::string& description) {
    ValueOf(FindBlock(c, "Service", "Service number 3")->properties, "Description") = description;
    return c;
}

TEST_F(OdbcHistoryTest, TheSameChangesAsAFile) {
    // Holds characters outside the 16-bit range, which take two UTF-16 units each, a line break
    // inside the value, and the quote, escape and wildcard characters of CSV and SQL.
    const std::string kHostile = "Ελληνικά „Anführung“ 𝄞😀, \"quoted\"\r\nsecond line; 'it''s' \\ % _";
    const std::string kLong(70'000, 'x');  // longer than one piece read back
    const struct {
        const char* name;
        std::vector<RunRecord> nights;
    } cases[] = {
        {"nothing changed", {NightOf({Named("PC1")}), NightOf({Named("PC1")})}},
        {"values that change by themselves only",
         {NightOf({Named("PC1")}), NightOf({[] {
              ComputerRun c = Named("PC1");
              ValueOf(c.computerValues, "FreePhysicalMemory") = "1";
              ValueOf(FindBlock(c, "LogicalDisk", "C:")->properties, "FreeSpace") = "5";
              return c;
          }()})}},
        {"a block added, one removed, one value changed",
         {NightOf({Named("PC1"), Named("PC2")}), NightOf({[] {
                                                              // The lambda is called on the spot, which lets an
                                                              // altered computer stand inside the initializer. PC2
                                                              // is the same on both nights, so the differences
                                                              // come from PC1 alone.
                                                              ComputerRun c = Named("PC1");
                                                              c.blocks.push_back(
                                                                  {"Share", "Backup", {{"Name", "Backup"}, {"Path", "D:\\B"}}});
                                                              std::erase_if(c.blocks, [](const Block& b) {
                                                                  return b.item == "Service number 7";
                                                              });
                                                              ValueOf(c.computerValues, "Version") = "10.0.22631";
                                                              return c;
                                                          }(),
                                                          Named("PC2")})}},
        {"unreachable, then back, then gone",
         {NightOf({Named("PC1"), Unreachable("PC2")}), NightOf({Unreachable("PC1"), Named("PC2")}),
          NightOf({Unreachable("PC1"), WithService(Named("PC2"), "now")})}},
        {"names as Windows compares them, the latest spelling shown",
         {NightOf({Named("pc-ä")}), NightOf({WithService(Named("PC-Ä"), "other")})}},
        {"two blocks of one name",
         {NightOf({[] {
              ComputerRun c = Named("PC1");
              c.blocks.push_back({"Printer", "HP LaserJet", {{"Name", "HP LaserJet"}, {"PortName", "LPT1:"}}});
              return c;
          }()}),
          NightOf({[] {
              ComputerRun c = Named("PC1");
              // Only PortName differs from the night before, LPT2: after LPT1:, so type and name
              // alone cannot tell which block changed.
              c.blocks.push_back({"Printer", "HP LaserJet", {{"Name", "HP LaserJet"}, {"PortName", "LPT2:"}}});
              return c;
          }()})}},
        {"texts that SQL, CSV and UTF-16 could damage",
         {NightOf({Named("PC1")}), NightOf({WithService(Named("PC1"), kHostile)}),
          NightOf({WithService(Named("PC1"), kLong)})}},
        {"empty values and a value emptied",
         {NightOf({[] {
              ComputerRun c = Named("PC1");
              ValueOf(c.computerValues, "Organization") = "";
              return c;
          }()}),
          NightOf({[] {
              ComputerRun c = Named("PC1");
              // Organization was empty on the first night and has the fixture's value again here,
              // while Caption goes empty: both directions are covered in one step.
              ValueOf(c.computerValues, "Caption") = "";
              return c;
          }()})}},
        // Many arrays of each table, sent while those they refer to still
        // wait; long texts that make an array smaller.
        {"more rows than one array holds",
         {NightOf({Named("PC1", 400), Named("PC2", 400), Named("PC3", 400)}),
          NightOf({Named("PC1", 399), WithService(Named("PC2", 1300), std::string(9000, 'd')), Named("PC3", 400)})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = NewFile();
        const std::string server = NewDatabase();
        for (const RunRecord& night : c.nights) {
            // Each night goes into both databases before the next one, in the order of the table,
            // because changes are relative to the nights stored earlier.
            for (const std::string& db : {file, server}) {
                const Status stored = StoreRun(db, night);
                ASSERT_TRUE(stored) << stored.error().description;
            }
        }
        const std::string expected = ChangesOf(file);
        EXPECT_EQ(ChangesOf(server), expected);
        // The name is given in lower case although the runs say "PC2". Cases without that computer
        // are compared too: both stores then have to answer alike.
        EXPECT_EQ(ChangesOf(server, {"pc2"}), ChangesOf(file, {"pc2"}));
        EXPECT_EQ(Counts(server), Counts(file));
    }
}

TEST_F(OdbcHistoryTest, DatabasesThatAreNotAHistory) {
    // Tables of the history's names in another schema are not ours, nor in the way.
    const std::string other = NewDatabase();
    ASSERT_TRUE(StoreRun(other, NightOf({Named("PC1")})));
    const std::string empty = NewDatabase();
    // Reading refuses a database without tables, whereas StoreRun on the same one, just below,
    // sets it up. The tables stored under the first role lie in the same PostgreSQL database and
    // must not count.
    EXPECT_EQ(ChangesOf(empty), "cannot read: not a Quorvel history: the database is empty");
    EXPECT_TRUE(StoreRun(empty, NightOf({Named("PC1")})));

    const std::string theirs = NewDatabase();
    {
        std::unique_ptr<IHistoryStore> store = Open(theirs);
        ASSERT_TRUE(store->BeginWrite());
        // The table has a name the history uses but a foreign column, so a matching name must not
        // be enough to accept the database.
        ASSERT_TRUE(store->ExecuteSql("CREATE TABLE runs (what TEXT)"));
        ASSERT_TRUE(store->Commit());
    }
    const Status stored = StoreRun(theirs, NightOf({Named("PC1")}));
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().description, "not a Quorvel history: the database holds tables of its own");

    const std::string later = NewDatabase();
    {
        std::unique_ptr<IHistoryStore> store = Open(later);
        ASSERT_TRUE(store->BeginWrite());
        ASSERT_TRUE(CheckSchema(*store, true));
        // A complete schema is made first and only its version raised, so the version is the one
        // thing StoreRun can object to. The scope then closes this connection before StoreRun
        // opens its own.
        ASSERT_TRUE(store->SetSchemaVersion(kSchemaVersion + 1));
        ASSERT_TRUE(store->Commit());
    }
    const Status newer = StoreRun(later, NightOf({Named("PC1")}));
    ASSERT_FALSE(newer);
    // The 2 in the text is kSchemaVersion + 1 written out; it has to be changed along with
    // kSchemaVersion.
    EXPECT_NE(newer.error().description.find("another version (2)"), std::string::npos) << newer.error().description;
}

TEST_F(OdbcHistoryTest, AFailedStatementNamesEveryRecordOfTheServer) {
    std::unique_ptr<IHistoryStore> store = Open(NewDatabase());
    ASSERT_TRUE(store->BeginWrite());
    const Status s = store->ExecuteSql("SELECT no_such_column FROM no_such_table");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().source, "ODBC");
    // 42P01 is PostgreSQL's code for an undefined table. The FROM clause is resolved before the
    // columns, so the missing table is reported and not the missing column.
    EXPECT_NE(s.error().description.find("42P01"), std::string::npos) << s.error().description;
    EXPECT_NE(s.error().description.find("no_such_table"), std::string::npos) << s.error().description;
    EXPECT_EQ(s.error().description.find('\n'), std::string::npos) << s.error().description;
    // A wrong statement would fail again in the same way, so it must not count as worth another
    // try.
    EXPECT_FALSE(store->Transient(s.error()));
}

// A store that passes everything on to the real one, but for what a case
// changes: the failures a driver or a busy server can give.
class ForwardingStore : public IHistoryStore {
public:
    explicit ForwardingStore(std::unique_ptr<IHistoryStore> inner) : inner_(std::move(inner)) {}
    Status BeginWrite() override { return inner_->BeginWrite(); }
    Status BeginRead() override { return inner_->BeginRead(); }
    Status Commit() override {
        // Counted before the hook is asked, so attempts that a case makes fail are included.
        ++commits;
        // The hook replaces the real commit altogether: it receives the inner store and has to
        // commit or roll back itself.
        if (commit) return commit(*inner_);
        return inner_->Commit();
    }
    void Rollback() override { inner_->Rollback(); }
    Result<std::int64_t> SchemaVersion() override { return inner_->SchemaVersion(); }
    Status SetSchemaVersion(std::int64_t version) override { return inner_->SetSchemaVersion(version); }
    Result<bool> HoldsTables() override { return inner_->HoldsTables(); }
    Status ExecuteSql(std::string_view sql) override { return inner_->ExecuteSql(sql); }
    Result<std::unique_ptr<IStatement>> Prepare(std::string_view sql) override;
    // Errors made up by the cases never came from the driver, so their number is recognized here;
    // the inner store judges all others.
    bool Transient(const Error& error) const override { return error.number == 40001 || inner_->Transient(error); }

    std::function<Status(IHistoryStore&)> commit;
    int failExecuteAt = 0;  // the Nth row of any statement fails; 0: none
    int executes = 0;
    int commits = 0;

private:
    std::unique_ptr<IHistoryStore> inner_;
};

class ForwardingStatement : public IStatement {
public:
    ForwardingStatement(ForwardingStore& store, std::unique_ptr<IStatement> inner)
        : store_(store), inner_(std::move(inner)) {}
    Status Execute(SqlParams parameters) override {
        // The counter lives in the store and runs on across its statements. With failExecuteAt
        // 1500, calls 1 to 1499 are passed on and the 1500th returns the error without reaching
        // the inner statement. The count is 1 at the first comparison, so 0 never matches.
        if (++store_.executes == store_.failExecuteAt) return Error{5, "the line went quiet", "test"};
        return inner_->Execute(parameters);
    }
    Status Flush() override { return inner_->Flush(); }
    Result<std::vector<SqlRow>> Query(SqlParams parameters) override { return inner_->Query(parameters); }

private:
    ForwardingStore& store_;
    std::unique_ptr<IStatement> inner_;
};

Result<std::unique_ptr<IStatement>> ForwardingStore::Prepare(std::string_view sql) {
    Result<std::unique_ptr<IStatement>> inner = inner_->Prepare(sql);
    if (!inner) return inner.error();
    // The statement keeps a reference to this store for its counter, so the store has to outlive
    // the statements it prepared.
    return std::unique_ptr<IStatement>(std::make_unique<ForwardingStatement>(*this, std::move(inner.value())));
}

TEST_F(OdbcHistoryTest, ARunThatFailsLeavesTheDatabaseAsItWas) {
    const Status kConflict = Error{40001, "40001 could not serialize access", "ODBC"};
    const struct {
        const char* name;
        int failExecuteAt;
        std::function<Status(IHistoryStore&)> commit;
        const char* error;  // empty: stored
        int commits;
    } cases[] = {
        // Past the first arrays: rows already on the server go back with the rest.
        {"a row fails part-way", 1500, nullptr, "the line went quiet", 0},
        {"the commit fails", 0, [](IHistoryStore& s) { s.Rollback(); return Status(Error{7, "08S01 lost", "ODBC"}); },
         "08S01 lost", 1},
        {"the driver reports a commit that did not happen", 0,
         [](IHistoryStore& s) {
             // Success is reported after a rollback, so the return value alone cannot reveal the
             // loss; the expected error shows that StoreRun has to look for the run in the
             // database.
             s.Rollback();
             return Status();
         },
         "the commit was reported, but the run is not in the database", 1},
        {"a conflict is tried once more", 0,
         [&, tried = std::make_shared<bool>(false)](IHistoryStore& s) {
             // exchange returns the old flag and sets it: the first commit sees false, rolls back
             // and reports the conflict, the second sees true and commits. The flag sits behind a
             // shared_ptr because the std::function is copied into the store, and all copies have
             // to see the same flag.
             if (std::exchange(*tried, true)) return s.Commit();
             s.Rollback();
             return kConflict;
         },
         "", 2},
        {"but only once", 0, [&](IHistoryStore& s) { s.Rollback(); return kConflict; }, "40001 could not serialize access",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = NewDatabase();
        ASSERT_TRUE(StoreRun(db, NightOf({Named("PC1", 150), Named("PC2", 150)})));
        const std::string before = Counts(db);
        const std::string changesBefore = ChangesOf(db);
        // PC1 doubles its services and gets a changed description, which gives the run many rows
        // to write, while PC2 turns unreachable.
        RunRecord second = NightOf({WithService(Named("PC1", 300), "new"), Unreachable("PC2")});
        {
            // The scope ends the wrapped connection before Counts and ChangesOf open theirs, so
            // they see only what was committed.
            ForwardingStore store(Open(db));
            store.failExecuteAt = c.failExecuteAt;
            store.commit = c.commit;
            const Status stored = StoreRun(store, second);
            EXPECT_EQ(stored ? "" : stored.error().description, c.error);
            if (c.commits > 0) {
                EXPECT_EQ(store.commits, c.commits);
            }
        }
        if (*c.error != '\0') {
            EXPECT_EQ(Counts(db), before);
            EXPECT_EQ(ChangesOf(db), changesBefore);
        }
        // The next run is fine, and a run stored once is there once.
        ASSERT_TRUE(StoreRun(db, second));
        const std::string file = NewFile();
        ASSERT_TRUE(StoreRun(file, NightOf({Named("PC1", 150), Named("PC2", 150)})));
        // The file receives just the runs that should have taken effect. After the conflict that
        // was retried successfully, the second run is in the server's database twice, once from
        // the wrapped store and once from the plain call above; after a failure it is there once.
        if (*c.error == '\0') {
            ASSERT_TRUE(StoreRun(file, second));
        }
        ASSERT_TRUE(StoreRun(file, second));
        EXPECT_EQ(ChangesOf(db), ChangesOf(file));
        EXPECT_EQ(Counts(db), Counts(file));
    }
}

}  // namespace
}  // namespace quorvel::history
