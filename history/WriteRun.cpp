// Writing one run: every computer's row; for one that answered, its stable
// values as a state (the same state as its last one when nothing changed)
// and the values that change by themselves.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

#include "history/History.h"
#include "history/OdbcStore.h"
#include "history/Schema.h"
#include "history/SqliteStore.h"
#include "history/Values.h"
#include "platform/Text.h"

namespace quorvel::history {
namespace {

// One stable value of a state, as state_values holds it; the texts are the
// run record's (or the answer's own, for a renamed item).
struct StableValue {
    // Block and position both enter the digest, so the same values reported in another order make
    // a new state.
    std::int64_t block;  // 0: the computer's own values; then 1, 2, ... in report order
    std::string_view section;
    std::string_view item;
    // Counted from 1 over the reported properties, empty ones included: if the second of three is
    // empty, the stored positions are 1 and 3.
    std::int64_t position;
    std::string_view property;
    std::string_view value;
};

// The views point into the ComputerRun that was sorted, or into renamed, so an Answer must not
// outlive that record.
struct Answer {
    std::vector<StableValue> stable;
    std::map<std::string_view, std::string_view> runValues;     // kRunColumns
    std::vector<std::pair<std::string_view, std::string_view>> diskFree;  // item, FreeSpace
    // A deque, because growing it at the end leaves existing strings where they are. In a vector,
    // growth could move short texts and leave the item views dangling.
    std::deque<std::string> renamed;                            // "NAME (2)", ...
};

// The values of one answer sorted into what is kept once and what per run.
// Empty values are not stored: absent and empty are the same plain value.
Answer Sort(const ComputerRun& computer) {
    // Position and block advance even when a value is skipped, so a value's place does not depend
    // on which of its neighbours are empty.
    Answer answer;
    std::int64_t position = 0;
    for (const auto& [property, value] : computer.computerValues) {
        ++position;
        if (value.empty()) continue;
        if (NeverCompared(kComputerSection, property)) {
            answer.runValues[property] = value;
        } else {
            answer.stable.push_back({0, kComputerSection, "", position, property, value});
        }
    }
    // A second block of one name in a section is "NAME (2)", and so on.
    std::map<std::pair<std::string_view, std::string_view>, int> seen;
    std::int64_t block = 0;
    for (const Block& b : computer.blocks) {
        ++block;
        // Three blocks of one section with item "HP" become "HP", "HP (2)" and "HP (3)". The same
        // item in another section starts again at 1.
        const int n = ++seen[{b.section, b.item}];
        std::string_view item = b.item;
        if (n > 1) item = answer.renamed.emplace_back(b.item + " (" + std::to_string(n) + ")");
        position = 0;
        for (const auto& [property, value] : b.properties) {
            ++position;
            if (value.empty()) continue;
            if (NeverCompared(b.section, property)) {
                // Only item and value are kept, since disk_free has no column for a property name.
                // Whatever NeverCompared picks out of a block therefore ends up as FreeSpace.
                answer.diskFree.emplace_back(item, value);
            } else {
                answer.stable.push_back({block, b.section, item, position, property, value});
            }
        }
    }
    return answer;
}

// Two 64-bit FNV-1a hashes of different bases over length-prefixed fields,
// and the count of values: equal digests are equal states.
std::string Digest(const std::vector<StableValue>& values) {
    // StateId compares digests and not the values behind them. Changing anything in this
    // calculation stops stored digests from matching, and each computer would get a new state at
    // its next answer.
    std::uint64_t a = 14695981039346656037ULL;
    std::uint64_t b = 0x84222325cbf29ce4ULL;
    const auto byte = [&](unsigned char c) {
        a = (a ^ c) * 1099511628211ULL;
        b = (b ^ c) * 0x100000001b3ULL;
        // The extra shift makes the second hash differ from the first in more than its base, as
        // both multiply by the same prime.
        b ^= b >> 29;
    };
    const auto number = [&](std::uint64_t n) {
        // Bytes are taken from the lowest up by shifting, so the digest does not depend on the
        // machine's byte order.
        for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(n >> (8 * i)));
    };
    const auto text = [&](std::string_view t) {
        // The length goes first so that neighbouring fields cannot run together: "ab", "c" and
        // "a", "bc" give different byte sequences.
        number(t.size());
        for (const char c : t) byte(static_cast<unsigned char>(c));
    };
    for (const StableValue& v : values) {
        number(static_cast<std::uint64_t>(v.block));
        text(v.section);
        text(v.item);
        number(static_cast<std::uint64_t>(v.position));
        text(v.property);
        text(v.value);
    }
    // The form is the count, a dash and 32 hex digits. Leading zeros are kept, so 12 values always
    // give 35 characters.
    std::string digest = std::to_string(values.size()) + '-';
    for (const std::uint64_t h : {a, b}) {
        for (int shift = 60; shift >= 0; shift -= 4) digest += "0123456789abcdef"[(h >> shift) & 0xF];
    }
    return digest;
}

// An empty text becomes the same default parameter that WriteComputer passes for a missing column,
// so absent and empty look alike in the row.
SqlParam TextOrNull(std::string_view text) { return text.empty() ? SqlParam() : SqlParam(text); }

// Numbers and sends the rows of one run. Ids are counted up in memory from the maxima read at the
// start, so a writer is good for one transaction and one attempt; WriteOnce makes a new one each
// time. After an error it is abandoned together with the transaction.
class RunWriter {
public:
    explicit RunWriter(IHistoryStore& store) : store_(store) {}

    // The run's id once every row is sent.
    Result<std::int64_t> Write(const RunRecord& run) {
        // Everything is prepared and the keys are read before the first insert, because the ids
        // below come from the counters LoadKeys sets.
        if (Status s = PrepareAll(); !s) return s.error();
        if (Status s = LoadKeys(); !s) return s.error();
        const std::int64_t runId = ++lastRun_;
        if (Status s = insertRun_->Execute({runId, run.started, run.ended}); !s) return s.error();
        for (const ComputerRun& computer : run.computers) {
            if (Status s = WriteComputer(runId, computer); !s) return s.error();
        }
        // Flushing before returning lets an error that shows up only here still keep WriteOnce
        // from committing. Runs, computers and states go before the rows that carry their ids.
        // findState_ only reads and needs no flush.
        for (IStatement* s : {insertRun_.get(), insertComputer_.get(), insertState_.get(), insertValue_.get(),
                              insertAnswer_.get(), insertDiskFree_.get()}) {
            if (Status flushed = s->Flush(); !flushed) return flushed.error();
        }
        return runId;
    }

private:
    Status PrepareAll() {
        // Pairs each member with its SQL. The order of the columns is the order in which the
        // Execute calls pass their parameters, so the two must change together.
        const struct {
            std::unique_ptr<IStatement>* statement;
            std::string_view sql;
        } statements[] = {
            {&insertRun_, "INSERT INTO runs (run_id, started, ended) VALUES (?, ?, ?)"},
            {&insertComputer_, "INSERT INTO computers (computer_id, name_key) VALUES (?, ?)"},
            {&findState_, "SELECT state_id FROM states WHERE computer_id = ? AND digest = ?"},
            {&insertState_, "INSERT INTO states (state_id, computer_id, digest) VALUES (?, ?, ?)"},
            {&insertValue_,
             "INSERT INTO state_values (state_id, block, section, item, position, property, value) "
             "VALUES (?, ?, ?, ?, ?, ?, ?)"},
            {&insertAnswer_,
             "INSERT INTO computer_runs (answer_id, run_id, computer_id, computer, status, problems, started, "
             "seconds, state_id, FreePhysicalMemory, FreeVirtualMemory, FreeSpaceInPagingFiles, "
             "NumberOfProcesses, NumberOfUsers, UserName) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
            {&insertDiskFree_, "INSERT INTO disk_free (answer_id, item, FreeSpace) VALUES (?, ?, ?)"},
        };
        for (const auto& [statement, sql] : statements) {
            Result<std::unique_ptr<IStatement>> prepared = store_.Prepare(sql);
            if (!prepared) return prepared.error();
            *statement = std::move(prepared.value());
        }
        return {};
    }

    // The ids are taken inside the writer's transaction: no other run
    // writes until this one ends.
    Status LoadKeys() {
        // COALESCE turns the NULL that MAX gives for an empty table into 0, so the first id handed
        // out is 1.
        const struct {
            std::int64_t* last;
            std::string_view sql;
        } maxima[] = {
            {&lastRun_, "SELECT COALESCE(MAX(run_id), 0) FROM runs"},
            {&lastComputer_, "SELECT COALESCE(MAX(computer_id), 0) FROM computers"},
            {&lastState_, "SELECT COALESCE(MAX(state_id), 0) FROM states"},
            {&lastAnswer_, "SELECT COALESCE(MAX(answer_id), 0) FROM computer_runs"},
        };
        for (const auto& [last, sql] : maxima) {
            Result<std::vector<SqlRow>> rows = Query(sql);
            if (!rows) return rows.error();
            *last = rows.value().empty() ? 0 : IntegerOf(rows.value()[0][0]);
        }
        // All known computers are loaded at once, which spares ComputerId a query for each
        // computer of the run.
        Result<std::vector<SqlRow>> rows = Query("SELECT computer_id, name_key FROM computers");
        if (!rows) return rows.error();
        for (const SqlRow& row : rows.value()) computerIds_[TextOf(row[1])] = IntegerOf(row[0]);
        return {};
    }

    // For parameterless SQL that runs once; the statement is dropped on return.
    Result<std::vector<SqlRow>> Query(std::string_view sql) {
        Result<std::unique_ptr<IStatement>> statement = store_.Prepare(sql);
        if (!statement) return statement.error();
        return statement.value()->Query({});
    }

    // Names with the same NameKey share one id. The spelling in the run record is still kept, in
    // computer_runs. A new key enters the map after its insert, so a second occurrence in the run
    // finds it.
    Result<std::int64_t> ComputerId(const std::string& name) {
        const std::string key = NameKey(name);
        if (const auto found = computerIds_.find(key); found != computerIds_.end()) return found->second;
        const std::int64_t id = ++lastComputer_;
        if (Status s = insertComputer_->Execute({id, key}); !s) return s.error();
        computerIds_.emplace(key, id);
        return id;
    }

    // Looks for the digest among all states of this computer, not just its latest. A computer that
    // goes from state 5 to state 6 and back is given 5 again, and no values are written. Two
    // computers with equal values still have separate states, as the search includes the
    // computer's id.
    Result<std::int64_t> StateId(std::int64_t computerId, const std::vector<StableValue>& values) {
        const std::string digest = Digest(values);
        Result<std::vector<SqlRow>> found = findState_->Query({computerId, digest});
        if (!found) return found.error();
        if (!found.value().empty()) return IntegerOf(found.value()[0][0]);
        const std::int64_t id = ++lastState_;
        if (Status s = insertState_->Execute({id, computerId, digest}); !s) return s.error();
        // Values are written only for a new state; an existing one already has its rows.
        for (const StableValue& v : values) {
            if (Status s = insertValue_->Execute({id, v.block, v.section, v.item, v.position, v.property, v.value});
                !s) {
                return s.error();
            }
        }
        return id;
    }

    // Needs the computer's id for the state, and the state's id for the answer row, which sets the
    // order of the steps. A computer that did not answer still gets its row.
    Status WriteComputer(std::int64_t runId, const ComputerRun& computer) {
        const Result<std::int64_t> computerId = ComputerId(computer.computer);
        if (!computerId) return computerId.error();
        const std::int64_t answerId = ++lastAnswer_;
        // These eight values are followed by the state id and one value per kRunColumns entry, 15
        // in all for insertAnswer_. kRunColumns must therefore follow the order of that
        // statement's last six columns.
        std::vector<SqlParam> row = {answerId,        runId,             computerId.value(), computer.computer,
                                     computer.status, computer.problems, computer.started,   computer.seconds};
        Answer answer;
        if (computer.answered) {
            answer = Sort(computer);
            const Result<std::int64_t> stateId = StateId(computerId.value(), answer.stable);
            if (!stateId) return stateId.error();
            row.emplace_back(stateId.value());
        } else {
            // No state is linked without an answer. The Answer also stays empty, so the run
            // columns below are null and no disk rows follow.
            row.emplace_back();
        }
        for (const std::string_view column : kRunColumns) {
            const auto found = answer.runValues.find(column);
            row.push_back(found != answer.runValues.end() ? TextOrNull(found->second) : SqlParam());
        }
        if (Status s = insertAnswer_->Execute(row); !s) return s;
        // The answer id ties each disk row to this computer in this run.
        for (const auto& [item, free] : answer.diskFree) {
            if (Status s = insertDiskFree_->Execute({answerId, item, free}); !s) return s;
        }
        return {};
    }

    IHistoryStore& store_;
    std::unique_ptr<IStatement> insertRun_, insertComputer_, findState_, insertState_, insertValue_, insertAnswer_,
        insertDiskFree_;
    // The highest id in use per table; each is incremented before it is handed out.
    std::int64_t lastRun_ = 0, lastComputer_ = 0, lastState_ = 0, lastAnswer_ = 0;
    // From NameKey's form of the name to computer_id.
    std::unordered_map<std::string, std::int64_t> computerIds_;
};

// The run's id once committed.
Result<std::int64_t> WriteOnce(IHistoryStore& store, const RunRecord& run) {
    if (Status s = store.BeginWrite(); !s) {
        store.Rollback();
        return s.error();
    }
    // The schema is checked inside the write transaction, ahead of the writer's first statement,
    // and a failed check ends in the rollback below.
    Status checked = CheckSchema(store, true);
    Result<std::int64_t> runId = checked ? RunWriter(store).Write(run) : Result<std::int64_t>(checked.error());
    if (runId) {
        // A failed commit replaces the id with its error, so it too reaches the rollback.
        if (Status s = store.Commit(); !s) runId = s.error();
    }
    if (!runId) store.Rollback();
    return runId;
}

// A driver may report a commit that did not happen: the run counts once it
// is read back, every computer's row with it.
Status ReadBack(IHistoryStore& store, std::int64_t runId, std::size_t computers) {
    if (Status s = store.BeginRead(); !s) return s;
    Result<std::unique_ptr<IStatement>> statement = store.Prepare(
        "SELECT (SELECT count(*) FROM runs WHERE run_id = ?), (SELECT count(*) FROM computer_runs WHERE run_id = ?)");
    Result<std::vector<SqlRow>> rows = statement ? statement.value()->Query({runId, runId})
                                                 : Result<std::vector<SqlRow>>(statement.error());
    // Nothing was written, so a rollback simply ends the read. It comes before the checks so that
    // every result, a failed prepare included, passes through it.
    store.Rollback();
    if (!rows) return rows.error();
    // A run of 40 computers must read back as 1 and 40; a run of none as 1 and 0.
    if (rows.value().size() != 1 || rows.value()[0].size() != 2 || IntegerOf(rows.value()[0][0]) != 1 ||
        IntegerOf(rows.value()[0][1]) != static_cast<std::int64_t>(computers)) {
        return Error{0, "the commit was reported, but the run is not in the database", "Quorvel history"};
    }
    return {};
}

}  // namespace

// Only a failed write is tried again, once, and only when the store calls the error transient. A
// failed read-back is returned as it is, since a repeat could store the run twice.
Status StoreRun(IHistoryStore& store, const RunRecord& run) {
    Result<std::int64_t> runId = WriteOnce(store, run);
    // Another writer's transaction may have got in the way: once more.
    if (!runId && store.Transient(runId.error())) runId = WriteOnce(store, run);
    if (!runId) return runId.error();
    return ReadBack(store, runId.value(), run.computers.size());
}

// With the ODBC prefix, the rest of the text goes to the ODBC store and mode has no effect; any
// other text is passed whole to SQLite.
Result<std::unique_ptr<IHistoryStore>> OpenStore(const std::string& db, OpenMode mode) {
    if (db.starts_with(kOdbcPrefix)) return OpenOdbcStore(db.substr(kOdbcPrefix.size()));
    return OpenSqliteStore(db, mode);
}

// The store lives for this one call and is released on return, after the read-back.
Status StoreRun(const std::string& db, const RunRecord& run) {
    Result<std::unique_ptr<IHistoryStore>> store = OpenStore(db, OpenMode::CreateWhenMissing);
    if (!store) return store.error();
    return StoreRun(*store.value(), run);
}

}  // namespace quorvel::history
