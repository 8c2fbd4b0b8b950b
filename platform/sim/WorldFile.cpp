/*
 * Turns the JSON text of a world file into a SimWorldFile. ParseWorld builds the node tree and
 * hands its root to ReadFields with the top table, whose entries store a value or descend into a
 * further table or a reader of their own. Every reader gets the node and a Where, and the first
 * mismatch throws an InputError with the line and the path, so a caller gets a whole world or
 * none. A key that is absent leaves the struct's default in place; rules that span several keys
 * are checked after the object's fields were read.
 */
#include "platform/sim/WorldFile.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "platform/Errors.h"
#include "platform/sim/Json.h"

namespace quorvel::sim {
namespace {

using Kind = JsonNode::Kind;

// ---- Where a value stands: its path, for messages ---------------------------

// A chain up to the root, built on the stack as the reader descends; the
// path's text is only made when something is wrong.
struct Where {
    // Null marks the root, which adds nothing to the path.
    const Where* parent = nullptr;
    // Views a key owned by the node tree or a literal, so a Where must not outlive the tree it
    // describes.
    std::string_view key;
    std::size_t index = 0;
    bool isIndex = false;
};

// The result points at parent, which therefore has to live longer. A temporary passed straight
// into a reader is fine, since it lasts until that call has returned.
Where Sub(const Where& parent, std::string_view key) { return Where{&parent, key, 0, false}; }
Where Item(const Where& parent, std::size_t index) { return Where{&parent, {}, index, true}; }

// The chain runs from the value up to the root, so the parts are collected innermost first and
// joined in reverse: the second instance of class C on computer PC1 shows as wmi/PC1/C/1.
std::string Shown(const Where& where) {
    std::vector<std::string> parts;
    for (const Where* w = &where; w != nullptr && w->parent != nullptr; w = w->parent) {
        parts.push_back(w->isIndex ? std::to_string(w->index) : JsonShown(w->key));
    }
    if (parts.empty()) return "the world";
    std::string s;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) s += (s.empty() ? "" : "/") + *it;
    return s;
}

// Being noreturn lets value-returning readers end in a call to it without a return statement.
[[noreturn]] void Fail(std::size_t line, const Where& where, const std::string& what) {
    throw InputError(line, Shown(where) + ": " + what);
}
[[noreturn]] void Fail(const JsonNode& j, const Where& where, const std::string& what) {
    Fail(j.line, where, what);
}

// ---- Values -----------------------------------------------------------------

const JsonNode& Object(const JsonNode& j, const Where& w) {
    // The node is handed back so that a caller can check and use it in one expression, as the
    // loops over Object(j, w).members do.
    if (j.kind != Kind::Object) Fail(j, w, "expected an object");
    return j;
}
const JsonNode& List(const JsonNode& j, const Where& w) {
    if (j.kind != Kind::List) Fail(j, w, "expected a list");
    return j;
}
std::string Text(const JsonNode& j, const Where& w) {
    if (j.kind != Kind::Text) Fail(j, w, "expected a text");
    return j.text;
}
std::optional<std::string> TextOrNull(const JsonNode& j, const Where& w) {
    // A null is an answer of its own here; an absent key never reaches this reader and keeps the
    // field's default.
    if (j.kind == Kind::Null) return std::nullopt;
    return Text(j, w);
}
bool Flag(const JsonNode& j, const Where& w) {
    if (j.kind != Kind::Boolean) Fail(j, w, "expected true or false");
    return j.boolean;
}
// Takes all three number kinds. An integer beyond 2^53 may be rounded, as a double cannot hold
// each one exactly.
double Number(const JsonNode& j, const Where& w) {
    switch (j.kind) {
        case Kind::Integer: return static_cast<double>(j.integer);
        case Kind::Unsigned: return static_cast<double>(j.unsignedValue);
        case Kind::Real: return j.real;
        default: Fail(j, w, "expected a number");
    }
}
// Reads an integer that must fit T, never wrapping or truncating. A value of the wrong kind and
// one out of range give different messages, and a Real is refused even when it is whole.
template <class T>
T Integer(const JsonNode& j, const Where& w) {
    using Limits = std::numeric_limits<T>;
    if (j.kind == Kind::Unsigned) {
        if (j.unsignedValue <= static_cast<std::uint64_t>(Limits::max())) return static_cast<T>(j.unsignedValue);
    } else if (j.kind == Kind::Integer) {
        const std::int64_t i = j.integer;
        // Negative values are compared as signed and the others as unsigned, so neither limit is
        // changed by a conversion. For a 32-bit unsigned T, -1 fails because T has no sign,
        // 4294967295 fits and 4294967296 does not.
        const bool fits = i < 0 ? (Limits::is_signed && i >= static_cast<std::int64_t>(Limits::min()))
                                : static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(Limits::max());
        if (fits) return static_cast<T>(i);
    } else {
        Fail(j, w, "expected an integer");
    }
    Fail(j, w, "integer out of range " + std::to_string(Limits::min()) + " to " + std::to_string(Limits::max()));
}

// {"KEY": true} and nothing else.
bool Marked(const JsonNode& j, std::string_view key) {
    // With {"empty": false} or a second key this is false, and the caller goes on to treat the
    // node as an ordinary value, which ends in its error message.
    return j.kind == Kind::Object && j.members.size() == 1 && j.members[0].key == key &&
           j.members[0].value.kind == Kind::Boolean && j.members[0].value.boolean;
}

// ---- Objects with known keys: one table per object ----------------------------

template <class T>
struct Field {
    std::string_view key;
    // A plain function pointer: lambdas without captures convert to it, which lets the tables
    // below be constexpr.
    void (*read)(T& out, const JsonNode& value, const Where& where);
};

// Reads every member by its field; a key without a field is an error.
template <class T>
void ReadFields(T& out, const JsonNode& j, const Where& w, std::span<const Field<T>> fields) {
    // Comes first because only an object has members to walk; a list or a text given instead must
    // not pass as an object without keys.
    Object(j, w);
    for (const JsonMember& m : j.members) {
        const Field<T>* field = nullptr;
        for (const Field<T>& f : fields) {
            if (f.key == m.key) field = &f;
        }
        // A misspelt key would otherwise leave a default in place unnoticed. The message carries
        // the member's own line, not that of the enclosing object, and lists the keys the table
        // knows.
        if (field == nullptr) {
            std::string known;
            for (const Field<T>& f : fields) known += (known.empty() ? "" : ", ") + std::string(f.key);
            Fail(m.line, w, "unknown key \"" + JsonShown(m.key) + "\" (known: " + known + ")");
        }
        field->read(out, m.value, Sub(w, m.key));
    }
}

// Looks at the node rather than at the struct, because a field still holding its default cannot
// show whether the key was given. It tests presence only; the field readers have judged the values
// by then.
void Require(const JsonNode& j, const Where& w, std::initializer_list<std::string_view> keys, const char* what) {
    for (const std::string_view key : keys) {
        if (j.Find(key) == nullptr) Fail(j, w, std::string(what) + " needs \"" + std::string(key) + "\"");
    }
}

// A font size as a key: "12", "10.5".
double FontSize(const JsonMember& m, const Where& w) {
    double points = 0;
    const char* end = m.key.data() + m.key.size();
    const auto [ptr, ec] = std::from_chars(m.key.data(), end, points);
    // Stopping before the end refuses "12pt", and isfinite refuses "inf" and "nan", which
    // from_chars does parse. Writing the last test as a negation keeps out zero and negatives
    // alike.
    if (m.key.empty() || ec != std::errc() || ptr != end || !std::isfinite(points) || !(points > 0)) {
        Fail(m.line, w, "a font size must be a positive number");
    }
    return points;
}

void ReadSizes(std::map<double, double>& out, const JsonNode& j, const Where& w) {
    for (const JsonMember& m : Object(j, w).members) {
        const Where at = Sub(w, m.key);
        // The map is keyed by the number, not its spelling, so "12" and "12.0" are one entry and
        // the later one wins.
        out[FontSize(m, at)] = Number(m.value, at);
    }
}

// ---- The world's parts ---------------------------------------------------------

constexpr Field<LocaleSettings> kLocale[] = {
    {"decimal", [](LocaleSettings& l, const JsonNode& v, const Where& w) { l.decimal = Text(v, w); }},
    {"thousands", [](LocaleSettings& l, const JsonNode& v, const Where& w) { l.thousands = Text(v, w); }},
    {"shortDate", [](LocaleSettings& l, const JsonNode& v, const Where& w) { l.shortDate = Text(v, w); }},
    {"longTime", [](LocaleSettings& l, const JsonNode& v, const Where& w) { l.longTime = Text(v, w); }},
    {"am", [](LocaleSettings& l, const JsonNode& v, const Where& w) { l.am = Text(v, w); }},
    {"pm", [](LocaleSettings& l, const JsonNode& v, const Where& w) { l.pm = Text(v, w); }},
};

// Null is accepted for the last three keys only; for the others Integer refuses it.
constexpr Field<SimWorkstation> kWorkstation[] = {
    {"status", [](SimWorkstation& s, const JsonNode& v, const Where& w) { s.status = Integer<std::uint32_t>(v, w); }},
    {"platform_id", [](SimWorkstation& s, const JsonNode& v, const Where& w) { s.platform_id = Integer<std::uint32_t>(v, w); }},
    {"ver_major", [](SimWorkstation& s, const JsonNode& v, const Where& w) { s.ver_major = Integer<std::uint32_t>(v, w); }},
    {"ver_minor", [](SimWorkstation& s, const JsonNode& v, const Where& w) { s.ver_minor = Integer<std::uint32_t>(v, w); }},
    {"logged_on_users", [](SimWorkstation& s, const JsonNode& v, const Where& w) { s.logged_on_users = Integer<std::uint32_t>(v, w); }},
    {"computername", [](SimWorkstation& s, const JsonNode& v, const Where& w) { s.computername = TextOrNull(v, w); }},
    {"langroup", [](SimWorkstation& s, const JsonNode& v, const Where& w) { s.langroup = TextOrNull(v, w); }},
    {"lanroot", [](SimWorkstation& s, const JsonNode& v, const Where& w) { s.lanroot = TextOrNull(v, w); }},
};

// With every key left out, {} is still a valid record: platform_id 500, version 5.0 and no name.
constexpr Field<SimServerRecord> kServerRecord[] = {
    {"platform_id", [](SimServerRecord& s, const JsonNode& v, const Where& w) { s.platform_id = Integer<std::uint32_t>(v, w); }},
    {"version_major", [](SimServerRecord& s, const JsonNode& v, const Where& w) { s.version_major = Integer<std::uint32_t>(v, w); }},
    {"version_minor", [](SimServerRecord& s, const JsonNode& v, const Where& w) { s.version_minor = Integer<std::uint32_t>(v, w); }},
    {"type", [](SimServerRecord& s, const JsonNode& v, const Where& w) { s.type = Integer<std::uint32_t>(v, w); }},
    {"name", [](SimServerRecord& s, const JsonNode& v, const Where& w) { s.name = TextOrNull(v, w); }},
    {"comment", [](SimServerRecord& s, const JsonNode& v, const Where& w) { s.comment = TextOrNull(v, w); }},
};

// Fills just the server part of SimNetWorld, so "status" here is serversStatus and not a
// workstation's status. The other members of the struct have top-level keys of their own.
constexpr Field<SimNetWorld> kServers[] = {
    {"status", [](SimNetWorld& n, const JsonNode& v, const Where& w) { n.serversStatus = Integer<std::uint32_t>(v, w); }},
    {"totalEntries", [](SimNetWorld& n, const JsonNode& v, const Where& w) { n.serversTotalEntries = Integer<std::uint32_t>(v, w); }},
    {"bufferWhenEmpty", [](SimNetWorld& n, const JsonNode& v, const Where& w) { n.serversBufferWhenEmpty = Flag(v, w); }},
    {"records", [](SimNetWorld& n, const JsonNode& v, const Where& w) {
         const auto& items = List(v, w).items;
         for (std::size_t k = 0; k < items.size(); ++k) {
             // A fresh record for each item, so that a key left out falls back to the default and
             // not to the value of the item before.
             SimServerRecord s;
             ReadFields<SimServerRecord>(s, items[k], Item(w, k), kServerRecord);
             n.servers.push_back(std::move(s));
         }
     }},
};

// Declared ahead because ReadArray and ReadValue call each other for arrays within arrays.
std::optional<PropertyValue> ReadValue(const JsonNode& j, const Where& w);

// The elements of an array value: each a value that can be read.
PropertyValue ReadArray(const JsonNode& list, const Where& w) {
    std::vector<PropertyValue> elements;
    elements.reserve(list.items.size());
    for (std::size_t k = 0; k < list.items.size(); ++k) {
        const Where at = Item(w, k);
        std::optional<PropertyValue> element = ReadValue(list.items[k], at);
        // ReadValue gives nullopt for {"unreadable": true}, which makes sense for a whole property
        // only: the vector holds plain values and has no place for a missing one. Without this
        // check the dereference below would have nothing to read.
        if (!element) Fail(list.items[k], at, "an array's element cannot be unreadable");
        elements.push_back(std::move(*element));
    }
    return PropertyValue::Array(std::move(elements));
}

// Maps each JSON kind to the property value of the same kind. The objects stand for what JSON
// cannot say itself: {"empty": true} is a value distinct from null, and {"unreadable": true} gives
// nullopt, so that reading the property's value fails.
std::optional<PropertyValue> ReadValue(const JsonNode& j, const Where& w) {
    switch (j.kind) {
        case Kind::Null: return PropertyValue::Null();
        case Kind::Boolean: return PropertyValue::Boolean(j.boolean);
        case Kind::Integer: return PropertyValue::Integer(j.integer);
        case Kind::Unsigned: return PropertyValue::Unsigned(j.unsignedValue);
        case Kind::Real: return PropertyValue::Real(j.real);
        case Kind::Text: return PropertyValue::Text(j.text);
        case Kind::List: return ReadArray(j, w);
        // Leaves the switch without a result; the special forms are told apart below.
        case Kind::Object: break;
    }
    if (Marked(j, "empty")) return PropertyValue::Empty();
    if (Marked(j, "unreadable")) return std::nullopt;
    // Gives the same value as a bare list. The path then includes "array", so a message points to
    // where the element really stands in the file.
    if (j.kind == Kind::Object && j.members.size() == 1 && j.members[0].key == "array") {
        const Where at = Sub(w, "array");
        return ReadArray(List(j.members[0].value, at), at);
    }
    Fail(j, w, "expected a value: null, true, false, a number, a text, [...], {\"empty\": true}, "
               "{\"array\": [...]} or {\"unreadable\": true}");
}

SimInstance ReadInstance(const JsonNode& j, const Where& w) {
    SimInstance instance;
    const auto& pairs = List(j, w).items;
    instance.reserve(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const Where at = Item(w, k);
        const JsonNode& pair = pairs[k];
        // Pairs in a list, unlike an object's members, keep their order visibly and leave room for
        // a name that cannot be read.
        if (pair.kind != Kind::List || pair.items.size() != 2) Fail(pair, at, "expected a [name, value] pair");
        SimProperty prop;
        // A marked name stays nullopt. A plain null is not taken as unreadable: Text refuses it.
        if (!Marked(pair.items[0], "unreadable")) prop.name = Text(pair.items[0], Item(at, 0));
        prop.value = ReadValue(pair.items[1], Item(at, 1));
        instance.push_back(std::move(prop));
    }
    return instance;
}

// Shared by both spellings of a class, the bare list and the "instances" key, so the two yield the
// same result.
void ReadInstances(SimClass& c, const JsonNode& j, const Where& w) {
    const auto& items = List(j, w).items;
    c.instances.reserve(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) c.instances.push_back(ReadInstance(items[k], Item(w, k)));
}

// An HRESULT as admins write it: "0x" and up to eight hex digits.
std::uint32_t Hresult(const JsonNode& j, const Where& w) {
    const std::string text = Text(j, w);
    std::uint32_t value = 0;
    // The length is tested first, which makes the two index reads valid. More than 2 characters
    // demands a digit after the prefix, and at most 10 leaves eight digits, which always fit 32
    // bits: "0x5" is 5, while "0x" alone is refused.
    const bool prefixed = text.size() > 2 && text.size() <= 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* end = text.data() + text.size();
    if (prefixed) {
        const auto [ptr, ec] = std::from_chars(text.data() + 2, end, value, 16);
        // Both tests are needed: from_chars also succeeds on "0x80G", but stops at the G.
        if (ec == std::errc() && ptr == end) return value;
    }
    Fail(j, w, "expected an HRESULT such as \"0x80041003\"");
}

// Each entry checks its own value only; which keys may stand together is settled in ReadClass.
constexpr Field<SimClass> kClass[] = {
    {"instances", [](SimClass& c, const JsonNode& v, const Where& w) { ReadInstances(c, v, w); }},
    {"breakAfter", [](SimClass& c, const JsonNode& v, const Where& w) { c.breakAfter = Integer<std::size_t>(v, w); }},
    {"error", [](SimClass& c, const JsonNode& v, const Where& w) {
         if (Text(v, w) != "query") Fail(v, w, "expected \"query\"");
         c.queryError = true;
     }},
    {"hresult", [](SimClass& c, const JsonNode& v, const Where& w) { c.queryHresult = Hresult(v, w); }},
};

SimClass ReadClass(const JsonNode& j, const Where& w) {
    SimClass c;
    // The short form, a list alone, has neither an error nor a break.
    if (j.kind == Kind::List) {
        ReadInstances(c, j, w);
        return c;
    }
    if (j.kind == Kind::Object) {
        ReadFields<SimClass>(c, j, w, kClass);
        const bool instances = j.Find("instances") != nullptr;
        // A failing class may hold "error" and, if given, "hresult", and nothing else. {"error":
        // "query", "hresult": "0x80041003"} has 2 members against 2 and passes; {"error": "query",
        // "instances": []} has 2 against 1 and falls through to the failure.
        const std::size_t errorKeys = c.queryHresult ? 2 : 1;
        if (c.queryError && j.members.size() == errorKeys) return c;
        // "breakAfter" is allowed here, but not without "instances". An "hresult" without "error"
        // is refused too, as it would have no effect.
        if (instances && !c.queryError && !c.queryHresult) return c;
    }
    Fail(j, w, "expected a list of instances, {\"instances\": [...]} or {\"error\": \"query\"} "
               "with an optional \"hresult\"");
}

constexpr Field<SimCredentials> kCredentials[] = {
    {"user", [](SimCredentials& c, const JsonNode& v, const Where& w) { c.user = Text(v, w); }},
    {"password", [](SimCredentials& c, const JsonNode& v, const Where& w) { c.password = Text(v, w); }},
};

// A computer of "wmi": its classes by name, and "connectError".
void ReadComputer(SimComputer& c, const JsonNode& j, const Where& w) {
    for (const JsonMember& m : Object(j, w).members) {
        // The key is reserved, so a class of that name cannot be given; every other key is taken
        // as a class name, and none is reported as unknown.
        if (m.key == "connectError") {
            c.connectError = Hresult(m.value, Sub(w, m.key));
        } else {
            c.classes[m.key] = ReadClass(m.value, Sub(w, m.key));
        }
    }
}

// There is no key for the source, because the reader of "startError" sets it itself.
constexpr Field<Error> kStartError[] = {
    {"number", [](Error& e, const JsonNode& v, const Where& w) { e.number = Integer<std::int32_t>(v, w); }},
    {"description", [](Error& e, const JsonNode& v, const Where& w) { e.description = Text(v, w); }},
};

constexpr Field<SimPrinterWorld> kPrinter[] = {
    {"driver", [](SimPrinterWorld& p, const JsonNode& v, const Where& w) { p.driver = Text(v, w); }},
    {"scaleHeight", [](SimPrinterWorld& p, const JsonNode& v, const Where& w) { p.scaleHeight = Number(v, w); }},
    {"scaleWidth", [](SimPrinterWorld& p, const JsonNode& v, const Where& w) { p.scaleWidth = Number(v, w); }},
    {"lineHeight", [](SimPrinterWorld& p, const JsonNode& v, const Where& w) { ReadSizes(p.lineHeight, v, w); }},
    {"charWidth", [](SimPrinterWorld& p, const JsonNode& v, const Where& w) { ReadSizes(p.charWidth, v, w); }},
    {"startError", [](SimPrinterWorld& p, const JsonNode& v, const Where& w) {
         Error e;
         ReadFields<Error>(e, v, w, kStartError);
         // Number has to be given, as an Error without it would silently keep the default; the
         // description may be left out.
         Require(v, w, {"number"}, "startError");
         e.source = kSourceProgram;
         p.startError = e;
     }},
};

constexpr Field<SimFault> kFault[] = {
    {"op", [](SimFault& f, const JsonNode& v, const Where& w) {
         f.op = Text(v, w);
         // Checked in the field's reader, so that the message carries the path of the offending
         // value and not just that of the fault.
         if (!IsFaultOperation(f.op)) Fail(v, w, "unknown operation \"" + JsonShown(f.op) + "\"");
     }},
    {"control", [](SimFault& f, const JsonNode& v, const Where& w) {
         f.control = Text(v, w);
         if (!IsFaultControl(f.control)) Fail(v, w, "unknown control \"" + JsonShown(f.control) + "\"");
     }},
    {"at", [](SimFault& f, const JsonNode& v, const Where& w) {
         f.at = Integer<std::uint64_t>(v, w);
         // A fault at 0 would match no call, since the first one is number 1.
         if (f.at == 0) Fail(v, w, "calls are counted from 1");
     }},
    {"number", [](SimFault& f, const JsonNode& v, const Where& w) { f.number = Integer<std::int32_t>(v, w); }},
    {"description", [](SimFault& f, const JsonNode& v, const Where& w) { f.description = Text(v, w); }},
};

constexpr Field<SimLink> kLink[] = {
    {"latencyMs", [](SimLink& l, const JsonNode& v, const Where& w) { l.latencyMs = Integer<std::uint32_t>(v, w); }},
    {"hang", [](SimLink& l, const JsonNode& v, const Where& w) { l.hang = Flag(v, w); }},
};

// ---- The directory ------------------------------------------------------------

// "YYYY-MM-DDTHH:MM:SSZ", in UTC.
std::chrono::system_clock::time_point UtcTime(const JsonNode& j, const Where& w) {
    const std::string text = Text(j, w);
    // Reads a field of fixed width. The number must use up all count characters, so "1 " in a
    // two-character field gives nullopt and not 1.
    const auto digits = [&text](std::size_t at, std::size_t count) -> std::optional<int> {
        int value = 0;
        const char* first = text.data() + at;
        const auto [ptr, ec] = std::from_chars(first, first + count, value);
        if (ec != std::errc() || ptr != first + count) return std::nullopt;
        return value;
    };
    // The exact length of 20 is what keeps the fixed offsets below inside the text: the last field
    // starts at 17 and ends before the Z at 19.
    const bool shaped = text.size() == 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' &&
                        text[13] == ':' && text[16] == ':' && text[19] == 'Z';
    const auto y = shaped ? digits(0, 4) : std::nullopt, mo = shaped ? digits(5, 2) : std::nullopt,
               d = shaped ? digits(8, 2) : std::nullopt, h = shaped ? digits(11, 2) : std::nullopt,
               mi = shaped ? digits(14, 2) : std::nullopt, s = shaped ? digits(17, 2) : std::nullopt;
    // A missing part becomes 0 so that the date can be built before the checks. Month 0 and day 0
    // do not exist, and a missing part is tested for by itself as well.
    const std::chrono::year_month_day date{std::chrono::year(y.value_or(0)),
                                           std::chrono::month(static_cast<unsigned>(mo.value_or(0))),
                                           std::chrono::day(static_cast<unsigned>(d.value_or(0)))};
    // date.ok() knows the length of each month, so 2023-02-29 is refused. The missing parts are
    // tested before the dereferences, and a leap second written as 60 is not accepted.
    if (!y || !mo || !d || !h || !mi || !s || !date.ok() || *h > 23 || *mi > 59 || *s > 59) {
        Fail(j, w, "expected a UTC time \"YYYY-MM-DDTHH:MM:SSZ\"");
    }
    // sys_days counts whole days since 1970-01-01 in UTC, and the time of day is added on top:
    // 1970-01-02T01:00:00Z is 86400 + 3600 = 90000 seconds.
    return std::chrono::sys_days(date) + std::chrono::hours(*h) + std::chrono::minutes(*mi) +
           std::chrono::seconds(*s);
}

// An entry's attributes are the directory's own: any name, a text or an integer.
SimDirectoryEntry ReadDirectoryEntry(const JsonNode& j, const Where& w) {
    SimDirectoryEntry entry;
    for (const JsonMember& m : Object(j, w).members) {
        const Where at = Sub(w, m.key);
        // Goes to its own field and does not appear among the attributes.
        if (m.key == "dn") {
            entry.dn = Text(m.value, at);
        } else if (m.value.kind == Kind::Text) {
            entry.attributes[m.key] = m.value.text;
        } else {
            // Attributes are held as text, so 512 and "512" end up the same. Any kind but a text
            // or an integer fails in Integer.
            entry.attributes[m.key] = std::to_string(Integer<std::int64_t>(m.value, at));
        }
    }
    Require(j, w, {"dn"}, "a computer");
    return entry;
}

// "dc" is the one key here that accepts null; the other texts must be given as texts or left out.
constexpr Field<SimDirectoryWorld> kDirectory[] = {
    {"dc", [](SimDirectoryWorld& d, const JsonNode& v, const Where& w) { d.dc = TextOrNull(v, w); }},
    {"now", [](SimDirectoryWorld& d, const JsonNode& v, const Where& w) { d.now = UtcTime(v, w); }},
    {"defaultNamingContext", [](SimDirectoryWorld& d, const JsonNode& v, const Where& w) { d.defaultNamingContext = Text(v, w); }},
    {"users", [](SimDirectoryWorld& d, const JsonNode& v, const Where& w) {
         // The member names are data and not known keys, so the object is walked directly and not
         // through a table.
         for (const JsonMember& m : Object(v, w).members) d.users[m.key] = Text(m.value, Sub(w, m.key));
     }},
    {"currentUser", [](SimDirectoryWorld& d, const JsonNode& v, const Where& w) { d.currentUser = Flag(v, w); }},
    {"currentUserName", [](SimDirectoryWorld& d, const JsonNode& v, const Where& w) { d.currentUserName = Text(v, w); }},
    {"maxPageSize", [](SimDirectoryWorld& d, const JsonNode& v, const Where& w) {
         d.maxPageSize = Integer<std::uint32_t>(v, w);
         if (d.maxPageSize == 0) Fail(v, w, "a page holds at least one entry");
     }},
    {"computers", [](SimDirectoryWorld& d, const JsonNode& v, const Where& w) {
         const auto& items = List(v, w).items;
         for (std::size_t k = 0; k < items.size(); ++k) d.computers.push_back(ReadDirectoryEntry(items[k], Item(w, k)));
     }},
};

// The top level of the file. A section left out keeps the defaults of its struct, so {} is a
// complete world.
constexpr Field<SimWorldFile> kWorld[] = {
    {"locale", [](SimWorldFile& f, const JsonNode& v, const Where& w) { ReadFields<LocaleSettings>(f.locale, v, w, kLocale); }},
    {"localComputerName", [](SimWorldFile& f, const JsonNode& v, const Where& w) { f.net.localComputerName = TextOrNull(v, w); }},
    {"workstation", [](SimWorldFile& f, const JsonNode& v, const Where& w) {
         for (const JsonMember& m : Object(v, w).members) {
             // operator[] creates the entry before its fields are read, so "PC1": {} lists a
             // workstation with status 0 and the other defaults.
             ReadFields<SimWorkstation>(f.net.workstation[m.key], m.value, Sub(w, m.key), kWorkstation);
         }
     }},
    {"servers", [](SimWorldFile& f, const JsonNode& v, const Where& w) {
         // Listed but without a status: the enumeration succeeded.
         f.net.serversStatus = 0;
         // Runs after the reset above, so a "status" in the file still overrides it. Without the
         // "servers" section the default kErrorNoBrowserServersFound stands.
         ReadFields<SimNetWorld>(f.net, v, w, kServers);
     }},
    {"nullBufferOnSuccess", [](SimWorldFile& f, const JsonNode& v, const Where& w) { f.net.nullBufferOnSuccess = Flag(v, w); }},
    {"domainControllers", [](SimWorldFile& f, const JsonNode& v, const Where& w) {
         for (const JsonMember& m : Object(v, w).members) f.net.domainControllers[m.key] = Text(m.value, Sub(w, m.key));
     }},
    {"wmi", [](SimWorldFile& f, const JsonNode& v, const Where& w) {
         for (const JsonMember& computer : Object(v, w).members) {
             // An empty object still lists the computer: connects can succeed, and each class
             // asked of it is then invalid.
             ReadComputer(f.wmi.computers[computer.key], computer.value, Sub(w, computer.key));
         }
     }},
    {"credentials", [](SimWorldFile& f, const JsonNode& v, const Where& w) {
         for (const JsonMember& m : Object(v, w).members) {
             const Where at = Sub(w, m.key);
             SimCredentials& c = f.wmi.credentials[m.key];
             ReadFields<SimCredentials>(c, m.value, at, kCredentials);
             // With a key missing, its empty default would silently become part of what an account
             // has to match.
             Require(m.value, at, {"user", "password"}, "credentials");
         }
     }},
    {"network", [](SimWorldFile& f, const JsonNode& v, const Where& w) {
         for (const JsonMember& m : Object(v, w).members) {
             ReadFields<SimLink>(f.network.computers[m.key], m.value, Sub(w, m.key), kLink);
         }
     }},
    {"printer", [](SimWorldFile& f, const JsonNode& v, const Where& w) {
         // Null means the same as leaving the section out. An empty object does not: the emplace
         // below gives a printer with default settings.
         if (v.kind == Kind::Null) return;
         f.printer.emplace();
         ReadFields<SimPrinterWorld>(*f.printer, v, w, kPrinter);
     }},
    {"faults", [](SimWorldFile& f, const JsonNode& v, const Where& w) {
         const auto& items = List(v, w).items;
         for (std::size_t k = 0; k < items.size(); ++k) {
             const Where at = Item(w, k);
             SimFault fault;
             ReadFields<SimFault>(fault, items[k], at, kFault);
             // Only "description" may be left out of a fault.
             Require(items[k], at, {"op", "control", "at", "number"}, "a fault");
             f.faults.push_back(std::move(fault));
         }
     }},
    {"directory", [](SimWorldFile& f, const JsonNode& v, const Where& w) {
         ReadFields<SimDirectoryWorld>(f.directory, v, w, kDirectory);
     }},
};

}  // namespace

SimWorldFile ParseWorld(const std::string& text) {
    // Must stay alive until ReadFields has returned, since the paths view its keys. The world
    // itself keeps copies of the texts.
    const JsonNode root = ParseJson(text);
    SimWorldFile world;
    // The default Where has no parent and so stands for the root, shown as "the world" in
    // messages.
    ReadFields<SimWorldFile>(world, root, Where{}, kWorld);
    return world;
}

}  // namespace quorvel::sim
