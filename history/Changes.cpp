// --changes: for each computer, its latest run L against its latest answer
// A before L.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "history/History.h"
#include "history/Schema.h"
#include "history/SqliteStore.h"
#include "history/Values.h"
#include "platform/Text.h"
#include "sweep/Csv.h"

namespace quorvel::history {
namespace {


// These are the statuses for which ComputerRunOf keeps values. With any other status, Computer
// reports a status change instead of comparing values.
bool Answered(std::string_view status) { return status == "ok" || status == "partial"; }

struct Answer {
    std::string computer, status, started;
    std::optional<std::int64_t> stateId;
};

// Looks at the first row only, since the queries passed here end in LIMIT 1. The fixed positions
// rely on both selecting computer, status, started and state_id in that order. No row gives
// nullopt; a NULL state_id leaves stateId empty.
std::optional<Answer> AnswerOf(const std::vector<SqlRow>& rows) {
    if (rows.empty()) return std::nullopt;
    const SqlRow& r = rows[0];
    Answer a{TextOf(r[0]), TextOf(r[1]), TextOf(r[2]), std::nullopt};
    if (!std::holds_alternative<std::monostate>(r[3])) a.stateId = IntegerOf(r[3]);
    return a;
}

// A state's values: (section order, section, item) -> property -> value.
using BlockKey = std::tuple<std::size_t, std::string, std::string>;
using StateValues = std::map<BlockKey, std::map<std::string, std::string>>;

// Prepare must succeed before Computer is called, because the statements are null until then. The
// same three statements serve all computers in turn, and the store must outlive the reader.
class ChangeReader {
public:
    explicit ChangeReader(IHistoryStore& store) : store_(store) {}

    Status Prepare() {
        const struct {
            std::unique_ptr<IStatement>* statement;
            std::string_view sql;
        } statements[] = {
            {&latest_,
             "SELECT computer, status, started, state_id, answer_id FROM computer_runs WHERE computer_id = ? "
             "ORDER BY answer_id DESC LIMIT 1"},
            {&answered_,
             "SELECT computer, status, started, state_id FROM computer_runs WHERE computer_id = ? AND answer_id < ? "
             "AND state_id IS NOT NULL ORDER BY answer_id DESC LIMIT 1"},
            {&values_, "SELECT section, item, property, value FROM state_values WHERE state_id = ?"},
        };
        for (const auto& [statement, sql] : statements) {
            Result<std::unique_ptr<IStatement>> prepared = store_.Prepare(sql);
            if (!prepared) return prepared.error();
            *statement = std::move(prepared.value());
        }
        return {};
    }

    // Appends to out and leaves the rows of earlier computers in place. Take answer ids 5 (ok,
    // state 2), 7 (ok, state 3) and 9 (unreachable): L is 9 and A is 7, so one "status" row goes
    // from ok to unreachable. Were 9 ok with state 4, states 3 and 4 would be compared.
    Status Computer(std::int64_t computerId, std::vector<ChangeRow>& out) {
        Result<std::vector<SqlRow>> rows = latest_->Query({computerId});
        if (!rows) return rows.error();
        const std::optional<Answer> latest = AnswerOf(rows.value());
        if (!latest) return {};
        // Taken before rows is assigned again below; it limits the second query to runs older than
        // L.
        const std::int64_t latestAnswer = IntegerOf(rows.value()[0][4]);
        rows = answered_->Query({computerId, latestAnswer});
        if (!rows) return rows.error();
        const std::optional<Answer> previous = AnswerOf(rows.value());
        // With no earlier answer there is nothing to measure against: no row, and no error.
        if (!previous) return {};
        const ChangeRow base{latest->computer, previous->started, latest->started, "", "", "", "", "", ""};
        if (!Answered(latest->status) || !latest->stateId) {
            ChangeRow row = base;
            row.change = "status";
            row.oldValue = previous->status;
            row.newValue = latest->status;
            out.push_back(std::move(row));
            return {};
        }
        // Answers with the same state id share one set of stored values, so reading them could
        // show no difference.
        if (previous->stateId == latest->stateId) return {};
        // Both ids hold a value here: the answered_ query asks for state_id IS NOT NULL, and the
        // status branch above has returned when the latest run has none.
        Result<StateValues> before = Values(*previous->stateId);
        if (!before) return before.error();
        Result<StateValues> after = Values(*latest->stateId);
        if (!after) return after.error();
        Compare(base, before.value(), after.value(), out);
        return {};
    }

private:
    Result<StateValues> Values(std::int64_t stateId) {
        Result<std::vector<SqlRow>> rows = values_->Query({stateId});
        if (!rows) return rows.error();
        StateValues values;
        for (const SqlRow& r : rows.value()) {
            std::string section = TextOf(r[0]);
            const std::size_t order = SectionOrder(section);
            // The order is worked out on its own line first because section is moved from here. It
            // leads the key so that blocks sort by SectionOrder before name and item. A property
            // met twice keeps the later value.
            values[{order, std::move(section), TextOf(r[1])}][TextOf(r[2])] = TextOf(r[3]);
        }
        return values;
    }

    static void Compare(const ChangeRow& base, const StateValues& before, const StateValues& after,
                        std::vector<ChangeRow>& out) {
        std::set<BlockKey> blocks;
        for (const auto& [key, _] : before) blocks.insert(key);
        for (const auto& [key, _] : after) blocks.insert(key);
        // The computer's own values are one block present in every answer.
        const BlockKey computer{SectionOrder(kComputerSection), std::string(kComputerSection), ""};
        blocks.insert(computer);
        // Stands for the computer's block where a state lacks it. Being a named object, it lets
        // old and now below stay references, so no map is copied.
        static const std::map<std::string, std::string> kNone;
        for (const BlockKey& key : blocks) {
            const auto& [order, section, item] = key;
            const auto b = before.find(key);
            const auto a = after.find(key);
            ChangeRow row = base;
            row.section = section;
            row.item = item;
            // A block on one side gives a single row without property or values: a service found
            // only in the later state is one "added" row, however many properties it has. The
            // computer's block is left out of this and is compared property by property even when
            // one side is missing.
            if (key != computer && (b == before.end() || a == after.end())) {
                row.change = b == before.end() ? "added" : "removed";
                out.push_back(std::move(row));
                continue;
            }
            const auto& old = b != before.end() ? b->second : kNone;
            const auto& now = a != after.end() ? a->second : kNone;
            // Names from both sides, each with its rank. With FreeSpace and Size before, and Size
            // and VolumeName after, four pairs go in; sorting puts the two equal Size pairs side
            // by side and unique leaves three. Equal ranks fall back to the name's order.
            std::vector<std::pair<std::size_t, std::string>> properties;
            for (const auto* side : {&old, &now}) {
                for (const auto& [property, _] : *side) properties.emplace_back(PropertyOrder(section, property), property);
            }
            std::sort(properties.begin(), properties.end());
            properties.erase(std::unique(properties.begin(), properties.end()), properties.end());
            for (const auto& [_, property] : properties) {
                const auto o = old.find(property);
                const auto n = now.find(property);
                // A missing property reads as an empty text, so going from missing to empty is no
                // change.
                const std::string oldValue = o != old.end() ? o->second : std::string();
                const std::string newValue = n != now.end() ? n->second : std::string();
                if (oldValue == newValue || NeverCompared(section, property)) continue;
                ChangeRow changed = row;
                changed.change = "changed";
                changed.property = property;
                changed.oldValue = oldValue;
                changed.newValue = newValue;
                out.push_back(std::move(changed));
            }
        }
    }

    IHistoryStore& store_;
    std::unique_ptr<IStatement> latest_, answered_, values_;
};

}  // namespace

Result<std::vector<ChangeRow>> ReadChanges(IHistoryStore& store, const std::vector<std::string>& computers) {
    if (Status s = store.BeginRead(); !s) return s.error();
    // Made only once BeginRead has succeeded. The statements are declared after it and so are
    // destroyed first, before the rollback runs.
    struct Ended {
        IHistoryStore& store;
        ~Ended() { store.Rollback(); }  // a reader commits nothing
    } ended{store};
    if (Status s = CheckSchema(store, false); !s) return s.error();
    Result<std::unique_ptr<IStatement>> names = store.Prepare("SELECT computer_id, name_key FROM computers");
    if (!names) return names.error();
    Result<std::vector<SqlRow>> rows = names.value()->Query({});
    if (!rows) return rows.error();
    // Requested names pass through NameKey to match the stored name_key. An empty list selects all
    // computers; a name the history does not hold adds no row and no error.
    std::set<std::string> wanted;
    for (const std::string& name : computers) wanted.insert(NameKey(name));
    // Ascending by the code points of the upper-cased names: UTF-8's byte order.
    std::map<std::string, std::int64_t> keys;
    for (const SqlRow& row : rows.value()) {
        std::string key = TextOf(row[1]);
        if (wanted.empty() || wanted.contains(key)) keys.emplace(std::move(key), IntegerOf(row[0]));
    }
    ChangeReader reader(store);
    if (Status s = reader.Prepare(); !s) return s.error();
    std::vector<ChangeRow> out;
    for (const auto& [_, id] : keys) {
        // One failure ends the whole read: the rows gathered so far are dropped, not returned as a
        // partial list.
        if (Status s = reader.Computer(id, out); !s) return s.error();
    }
    return out;
}

std::vector<std::string> ChangesLinesOf(const std::vector<ChangeRow>& rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size() + 1);
    // The header comes first even when there are no rows. Its nine columns and the fields listed
    // in the loop below must keep the same order.
    lines.push_back(
        sweep::CsvLine({"Computer", "Previous", "Latest", "Change", "Section", "Item", "Property", "Old", "New"}));
    for (const ChangeRow& r : rows) {
        lines.push_back(sweep::CsvLine(
            {r.computer, r.previous, r.latest, r.change, r.section, r.item, r.property, r.oldValue, r.newValue}));
    }
    return lines;
}

std::string ChangesCsvOf(const std::vector<ChangeRow>& rows) {
    std::string csv(kUtf8ByteOrderMark);
    for (const std::string& line : ChangesLinesOf(rows)) csv += line + "\r\n";
    return csv;
}

// The store is closed on return; the rows own their texts and do not depend on it.
Result<std::vector<ChangeRow>> ReadChanges(const std::string& db, const std::vector<std::string>& computers) {
    Result<std::unique_ptr<IHistoryStore>> store = OpenStore(db, OpenMode::Existing);
    if (!store) return store.error();
    return ReadChanges(*store.value(), computers);
}

Result<std::string> ChangesCsv(const std::string& db, const std::vector<std::string>& computers) {
    Result<std::vector<ChangeRow>> rows = ReadChanges(db, computers);
    if (!rows) return rows.error();
    return ChangesCsvOf(rows.value());
}

}  // namespace quorvel::history
