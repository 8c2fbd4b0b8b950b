/*
 * Turns the JSON text of a world into a SimWorldFile, and reports any bad value with its line and
 * its path. The text is parsed twice: a SAX pass fills a LineMap with the line of each path, then
 * a DOM pass gives the values, since the DOM as used here carries no lines. The Read functions
 * walk the DOM and pass a Path along in step with it, so that Reader::Fail can look the place up
 * in the LineMap. Absent keys leave the defaults of the target in place, keys that are not asked
 * for are ignored, and the first wrong value throws InputError.
 */
#include "tools/quorvel-sim/WorldFile.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

namespace quorvel::sim {
namespace {

using json = nlohmann::json;

// ---- Where each value stands in the text -----------------------------------

// An iterator over the text that tells how far the parser has read, so that
// the SAX events below can note the line of every value.
class CountingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // A forward iterator must be default constructible. Such an iterator has no counter to report
    // to, which is why operator++ tests furthest_ for null.
    CountingIterator() = default;
    CountingIterator(const char* p, const char** furthest) : p_(p), furthest_(furthest) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        // The parser works on copies of the iterator, so the position is kept outside them,
        // through a shared pointer. It only moves forward: a copy that lags behind cannot pull it
        // back.
        if (furthest_ != nullptr && p_ > *furthest_) *furthest_ = p_;
        return *this;
    }
    // Goes through the prefix form, so that both ways of advancing update the shared position.
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
    bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

private:
    const char* p_ = nullptr;
    const char** furthest_ = nullptr;
};

std::size_t LineAt(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

using Path = std::vector<std::string>;

// The separator follows every element, so {"a", "b"} and {"ab"} get different keys. The empty path
// of the root gives the empty string.
std::string Key(const Path& path) {
    std::string k;
    for (const std::string& s : path) {
        k += s;
        k += '\x1f';
    }
    return k;
}

// Notes the line of every value by its path; keeps the parser's first error.
class LineMap {
public:
    // Keeps references to the text and to the position that the CountingIterators advance; both
    // must outlive the map, and the iterators must run over this same text.
    LineMap(const std::string& text, const char** furthest) : text_(text), furthest_(furthest) {}

    bool null() { return Value(); }
    bool boolean(bool) { return Value(); }
    bool number_integer(json::number_integer_t) { return Value(); }
    bool number_unsigned(json::number_unsigned_t) { return Value(); }
    bool number_float(json::number_float_t, const std::string&) { return Value(); }
    bool string(std::string&) { return Value(); }
    bool binary(json::binary_t&) { return Value(); }
    // Notes the object under its own path, then adds an empty last element as a placeholder that
    // key() overwrites for each member. frames_ and path_ grow and shrink together, one element
    // per open object or array.
    bool start_object(std::size_t) {
        Note();
        frames_.push_back(Frame{false, 0});
        path_.emplace_back();
        return true;
    }
    // A member is noted here, at its name, before its value is read. The note made later for the
    // value has the same path and changes nothing.
    bool key(std::string& k) {
        path_.back() = k;
        Note();
        return true;
    }
    bool end_object() { return End(); }
    // For {"a": [5, 6]} the path is a/0 when 5 arrives and a/1 when 6 does. After 6 it stands at
    // a/2, which is never noted, and End() takes it back to a.
    bool start_array(std::size_t) {
        Note();
        frames_.push_back(Frame{true, 0});
        path_.push_back("0");
        return true;
    }
    bool end_array() { return End(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        std::string what = ex.what();
        // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..."
        if (const std::size_t colon = what.find(": "); colon != std::string::npos) what = what.substr(colon + 2);
        // The byte of a parse_error counts from 1, so byte 10 is offset 9. Other exceptions carry
        // no such byte; for them, and for a byte of 0, the furthest position read has to do.
        const auto* pe = dynamic_cast<const nlohmann::detail::parse_error*>(&ex);
        const std::size_t byte = pe != nullptr && pe->byte > 0 ? pe->byte - 1 : Offset();
        error_ = InputError(LineAt(text_, byte), what);
        // Returning false makes the parser stop, so no event follows an error.
        return false;
    }

    std::size_t LineOf(Path path) const {
        for (;;) {
            const auto it = lines_.find(Key(path));
            if (it != lines_.end()) return it->second;
            if (path.empty()) return 1;
            path.pop_back();
        }
    }
    const std::optional<InputError>& error() const { return error_; }

private:
    struct Frame {
        bool array;
        std::size_t index;
    };
    std::size_t Offset() const { return static_cast<std::size_t>(*furthest_ - text_.data()); }
    // emplace does not replace an entry, so the first note for a path wins.
    void Note() { lines_.emplace(Key(path_), LineAt(text_, Offset())); }
    bool Value() {
        Note();
        Next();
        return true;
    }
    // The closed object or array was itself a value of its parent. Once its own frame is gone,
    // Next() moves the parent on if that is an array, and does nothing in an object or at the
    // root.
    bool End() {
        frames_.pop_back();
        path_.pop_back();
        Next();
        return true;
    }
    // The next element of an array gets the next index.
    void Next() {
        if (!frames_.empty() && frames_.back().array) path_.back() = std::to_string(++frames_.back().index);
    }

    const std::string& text_;
    const char** furthest_;
    std::vector<Frame> frames_;
    Path path_;
    std::map<std::string, std::size_t> lines_;
    std::optional<InputError> error_;
};

// ---- Reading the values -----------------------------------------------------

std::string Shown(const Path& path) {
    std::string s;
    for (const std::string& p : path) s += (s.empty() ? "" : "/") + p;
    return s.empty() ? "the world" : s;
}

// Checked access to the DOM: each method returns the value in the wanted type or throws through
// Fail. It holds the LineMap by reference, so it must not outlive it.
class Reader {
public:
    explicit Reader(const LineMap& lines) : lines_(lines) {}

    // noreturn matters to the callers: Integer and ReadValue end in a call of Fail with no return
    // after it.
    [[noreturn]] void Fail(const Path& path, const std::string& what) const {
        throw InputError(lines_.LineOf(path), Shown(path) + ": " + what);
    }

    const json& Object(const json& j, const Path& path) const {
        if (!j.is_object()) Fail(path, "expected an object");
        return j;
    }
    const json& Array(const json& j, const Path& path) const {
        if (!j.is_array()) Fail(path, "expected a list");
        return j;
    }
    std::string Text(const json& j, const Path& path) const {
        if (!j.is_string()) Fail(path, "expected a text");
        return j.get<std::string>();
    }
    std::optional<std::string> TextOrNull(const json& j, const Path& path) const {
        if (j.is_null()) return std::nullopt;
        return Text(j, path);
    }
    template <class T>
    T Integer(const json& j, const Path& path) const {
        // The library also answers true to is_number_integer() for unsigned values, so this test
        // has to come first. For a 32-bit unsigned T, 4294967295 passes and 4294967296 falls
        // through to "out of range". A number written with a fraction, such as 1.0, is a float and
        // is refused as no integer.
        if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
        } else if (j.is_number_integer()) {
            const auto i = j.get<std::int64_t>();
            // The i < 0 test comes before the cast, since a negative number turned into uint64_t
            // would look huge and fail the upper bound. With an unsigned T the lower bound is 0,
            // so -1 is out of range.
            if (i >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                (i < 0 || static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
                return static_cast<T>(i);
            }
        } else {
            Fail(path, "expected an integer");
        }
        Fail(path, "integer out of range");
    }
    double Number(const json& j, const Path& path) const {
        if (!j.is_number()) Fail(path, "expected a number");
        return j.get<double>();
    }
    bool Flag(const json& j, const Path& path) const {
        if (!j.is_boolean()) Fail(path, "expected true or false");
        return j.get<bool>();
    }

private:
    const LineMap& lines_;
};

Path Sub(Path path, std::string key) {
    path.push_back(std::move(key));
    return path;
}

// True only for an object whose single member is key with the value true; {"empty": false} or a
// second member does not count. contains() must come before j[key], because operator[] on a const
// json requires that the key exists.
bool Marked(const json& j, const char* key) {
    return j.is_object() && j.size() == 1 && j.contains(key) && j[key] == true;
}

LocaleSettings ReadLocale(const Reader& r, const json& j, const Path& path) {
    LocaleSettings l;
    r.Object(j, path);
    // The table ties each JSON name to the field it fills, so a new setting needs one more entry.
    // An absent name keeps its default, while null is refused by Text.
    const std::pair<const char*, std::string*> fields[] = {
        {"decimal", &l.decimal}, {"thousands", &l.thousands}, {"shortDate", &l.shortDate},
        {"longTime", &l.longTime}, {"am", &l.am}, {"pm", &l.pm}};
    for (const auto& [name, field] : fields) {
        if (j.contains(name)) *field = r.Text(j[name], Sub(path, name));
    }
    return l;
}

SimWorkstation ReadWorkstation(const Reader& r, const json& j, const Path& path) {
    r.Object(j, path);
    SimWorkstation w;
    if (j.contains("status")) w.status = r.Integer<std::uint32_t>(j["status"], Sub(path, "status"));
    const std::pair<const char*, std::uint32_t*> numbers[] = {
        {"platform_id", &w.platform_id}, {"ver_major", &w.ver_major},
        {"ver_minor", &w.ver_minor}, {"logged_on_users", &w.logged_on_users}};
    for (const auto& [name, field] : numbers) {
        if (j.contains(name)) *field = r.Integer<std::uint32_t>(j[name], Sub(path, name));
    }
    const std::pair<const char*, std::optional<std::string>*> texts[] = {
        {"computername", &w.computername}, {"langroup", &w.langroup}, {"lanroot", &w.lanroot}};
    for (const auto& [name, field] : texts) {
        // Null and absent differ: null stores nullopt, an absent name leaves what SimWorkstation
        // starts with.
        if (j.contains(name)) *field = r.TextOrNull(j[name], Sub(path, name));
    }
    return w;
}

void ReadServers(const Reader& r, const json& j, const Path& path, SimNetWorld& net) {
    r.Object(j, path);
    // The status is set to 0 when it is absent, whereas the two settings after it are left
    // untouched.
    net.serversStatus = j.contains("status") ? r.Integer<std::uint32_t>(j["status"], Sub(path, "status")) : 0;
    if (j.contains("totalEntries")) {
        net.serversTotalEntries = r.Integer<std::uint32_t>(j["totalEntries"], Sub(path, "totalEntries"));
    }
    if (j.contains("bufferWhenEmpty")) {
        net.serversBufferWhenEmpty = r.Flag(j["bufferWhenEmpty"], Sub(path, "bufferWhenEmpty"));
    }
    if (!j.contains("records")) return;
    const Path rp = Sub(path, "records");
    const json& records = r.Array(j["records"], rp);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The index is part of the path, so an error in the third record is reported under
        // servers/records/2.
        const Path p = Sub(rp, std::to_string(i));
        const json& rec = r.Object(records[i], p);
        SimServerRecord s;
        const std::pair<const char*, std::uint32_t*> numbers[] = {
            {"platform_id", &s.platform_id}, {"version_major", &s.version_major},
            {"version_minor", &s.version_minor}, {"type", &s.type}};
        for (const auto& [name, field] : numbers) {
            if (rec.contains(name)) *field = r.Integer<std::uint32_t>(rec[name], Sub(p, name));
        }
        if (rec.contains("name")) s.name = r.TextOrNull(rec["name"], Sub(p, "name"));
        if (rec.contains("comment")) s.comment = r.TextOrNull(rec["comment"], Sub(p, "comment"));
        net.servers.push_back(std::move(s));
    }
}

// nullopt means a value marked unreadable, which is not the same as PropertyValue::Null() or
// Empty(); anything unknown throws.
std::optional<PropertyValue> ReadValue(const Reader& r, const json& j, const Path& path) {
    switch (j.type()) {
        case json::value_t::null: return PropertyValue::Null();
        case json::value_t::boolean: return PropertyValue::Boolean(j.get<bool>());
        case json::value_t::number_integer: return PropertyValue::Integer(j.get<std::int64_t>());
        case json::value_t::number_unsigned: {
            const auto u = j.get<std::uint64_t>();
            // Values that fit go in as signed, so that the same number has one form whatever its
            // sign: 9223372036854775807 becomes an Integer, 9223372036854775808 an Unsigned.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return PropertyValue::Integer(static_cast<std::int64_t>(u));
            }
            return PropertyValue::Unsigned(u);
        }
        case json::value_t::number_float: return PropertyValue::Real(j.get<double>());
        case json::value_t::string: return PropertyValue::Text(j.get<std::string>());
        default: break;
    }
    if (Marked(j, "empty")) return PropertyValue::Empty();
    if (Marked(j, "unreadable")) return std::nullopt;
    if (j.is_object() && j.size() == 1 && j.contains("array")) {
        // Only the presence of a list is checked; its elements are neither read nor kept.
        r.Array(j["array"], Sub(path, "array"));
        return PropertyValue::Other();
    }
    r.Fail(path, "expected a value: null, true, false, a number, a text, {\"empty\": true}, "
                 "{\"array\": [...]} or {\"unreadable\": true}");
}

// An instance is a list of pairs rather than an object, which keeps the order of its properties
// and lets a name occur twice or be marked unreadable. The value beside an unreadable name must
// still be valid.
SimInstance ReadInstance(const Reader& r, const json& j, const Path& path) {
    SimInstance instance;
    r.Array(j, path);
    for (std::size_t i = 0; i < j.size(); ++i) {
        const Path p = Sub(path, std::to_string(i));
        const json& pair = j[i];
        if (!pair.is_array() || pair.size() != 2) r.Fail(p, "expected a [name, value] pair");
        SimProperty prop;
        if (Marked(pair[0], "unreadable")) {
            prop.name = std::nullopt;
        } else {
            prop.name = r.Text(pair[0], Sub(p, "0"));
        }
        prop.value = ReadValue(r, pair[1], Sub(p, "1"));
        instance.push_back(std::move(prop));
    }
    return instance;
}

// Takes three forms: a plain list of instances, an object with "instances" and an optional
// "breakAfter", or exactly {"error": "query"}. ip follows the list that was found, so that errors
// name its real place. After the branches instances is never null, since the other ways out return
// or throw.
SimClass ReadClass(const Reader& r, const json& j, const Path& path) {
    SimClass c;
    const json* instances = nullptr;
    Path ip = path;
    if (j.is_array()) {
        instances = &j;
    } else if (j.is_object() && j.size() == 1 && j.contains("error")) {
        if (r.Text(j["error"], Sub(path, "error")) != "query") r.Fail(Sub(path, "error"), "expected \"query\"");
        c.queryError = true;
        return c;
    } else if (j.is_object() && j.contains("instances")) {
        ip = Sub(path, "instances");
        instances = &r.Array(j["instances"], ip);
        if (j.contains("breakAfter")) c.breakAfter = r.Integer<std::size_t>(j["breakAfter"], Sub(path, "breakAfter"));
    } else {
        r.Fail(path, "expected a list of instances, {\"instances\": [...]} or {\"error\": \"query\"}");
    }
    for (std::size_t i = 0; i < instances->size(); ++i) {
        c.instances.push_back(ReadInstance(r, (*instances)[i], Sub(ip, std::to_string(i))));
    }
    return c;
}

SimPrinterWorld ReadPrinter(const Reader& r, const json& j, const Path& path) {
    r.Object(j, path);
    SimPrinterWorld p;
    if (j.contains("driver")) p.driver = r.Text(j["driver"], Sub(path, "driver"));
    if (j.contains("scaleHeight")) p.scaleHeight = r.Number(j["scaleHeight"], Sub(path, "scaleHeight"));
    if (j.contains("lineHeight")) {
        const Path lp = Sub(path, "lineHeight");
        for (const auto& [size, height] : r.Object(j["lineHeight"], lp).items()) {
            std::size_t used = 0;
            double points = 0;
            try {
                points = std::stod(size, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // stod stops at the first character it cannot use, so "8.25" is accepted but "8pt" is
            // not: it uses 1 character of 3. Text that stod rejects altogether arrives here with
            // used at 0.
            if (used == 0 || used != size.size()) r.Fail(Sub(lp, size), "a font size must be a number");
            p.lineHeight[points] = r.Number(height, Sub(lp, size));
        }
    }
    if (j.contains("startError")) {
        const Path sp = Sub(path, "startError");
        const json& e = r.Object(j["startError"], sp);
        if (!e.contains("number")) r.Fail(sp, "startError needs a number");
        Error err;
        err.number = r.Integer<std::int32_t>(e["number"], Sub(sp, "number"));
        if (e.contains("description")) err.description = r.Text(e["description"], Sub(sp, "description"));
        // The source is fixed; the world file gives only the number and, if wanted, the
        // description.
        err.source = "Quorvel";
        p.startError = err;
    }
    return p;
}

SimFault ReadFault(const Reader& r, const json& j, const Path& path) {
    r.Object(j, path);
    // Checked first because the reads below use j[...] on a const json, which requires the key to
    // exist. A fault that lacks several keys is reported for the first in this order.
    for (const char* required : {"op", "control", "at", "number"}) {
        if (!j.contains(required)) r.Fail(path, std::string("a fault needs \"") + required + "\"");
    }
    SimFault f;
    f.op = r.Text(j["op"], Sub(path, "op"));
    if (!IsFaultOperation(f.op)) r.Fail(Sub(path, "op"), "unknown operation \"" + f.op + "\"");
    f.control = r.Text(j["control"], Sub(path, "control"));
    if (!IsFaultControl(f.control)) r.Fail(Sub(path, "control"), "unknown control \"" + f.control + "\"");
    f.at = r.Integer<std::uint64_t>(j["at"], Sub(path, "at"));
    // at is a count of calls starting with 1, so 0 could not name one.
    if (f.at == 0) r.Fail(Sub(path, "at"), "calls are counted from 1");
    f.number = r.Integer<std::int32_t>(j["number"], Sub(path, "number"));
    if (j.contains("description")) f.description = r.Text(j["description"], Sub(path, "description"));
    return f;
}

}  // namespace

SimWorldFile ParseWorld(const std::string& text) {
    const char* furthest = text.data();
    LineMap lines(text, &furthest);
    // This pass is only for the lines and the syntax; its result is not used, because a failure is
    // stored in the map. The iterators share furthest, which the map reads at each event.
    json::sax_parse(CountingIterator(text.data(), &furthest),
                    CountingIterator(text.data() + text.size(), &furthest), &lines);
    // Thrown before the second parse, so that a syntax error reaches the caller as an InputError
    // with a line and not as an exception of the JSON library.
    if (lines.error()) throw *lines.error();

    const json root = json::parse(text);
    const Reader r(lines);
    r.Object(root, {});

    SimWorldFile w;
    if (root.contains("locale")) w.locale = ReadLocale(r, root["locale"], {"locale"});
    if (root.contains("localComputerName")) {
        w.net.localComputerName = r.TextOrNull(root["localComputerName"], {"localComputerName"});
    }
    if (root.contains("workstation")) {
        // items() refers to an object inside root, which lives until the end of the function, so
        // the loop can use it although the path given to Object is a temporary.
        for (const auto& [name, rec] : r.Object(root["workstation"], {"workstation"}).items()) {
            w.net.workstation[name] = ReadWorkstation(r, rec, {"workstation", name});
        }
    }
    if (root.contains("servers")) ReadServers(r, root["servers"], {"servers"}, w.net);
    if (root.contains("nullBufferOnSuccess")) {
        w.net.nullBufferOnSuccess = r.Flag(root["nullBufferOnSuccess"], {"nullBufferOnSuccess"});
    }
    if (root.contains("domainControllers")) {
        for (const auto& [domain, dc] : r.Object(root["domainControllers"], {"domainControllers"}).items()) {
            w.net.domainControllers[domain] = r.Text(dc, {"domainControllers", domain});
        }
    }
    if (root.contains("wmi")) {
        for (const auto& [computer, classes] : r.Object(root["wmi"], {"wmi"}).items()) {
            // The entry is made before its classes are read, so a computer with an empty object is
            // present without classes, unlike one that is not listed.
            SimComputer& c = w.wmi.computers[computer];
            for (const auto& [name, cls] : r.Object(classes, {"wmi", computer}).items()) {
                c.classes[name] = ReadClass(r, cls, {"wmi", computer, name});
            }
        }
    }
    // A null printer counts as an absent one and leaves w.printer as it was; "locale" or "servers"
    // set to null would be refused.
    if (root.contains("printer") && !root["printer"].is_null()) {
        w.printer = ReadPrinter(r, root["printer"], {"printer"});
    }
    if (root.contains("faults")) {
        const json& faults = r.Array(root["faults"], {"faults"});
        for (std::size_t i = 0; i < faults.size(); ++i) {
            w.faults.push_back(ReadFault(r, faults[i], {"faults", std::to_string(i)}));
        }
    }
    return w;
}

}  // namespace quorvel::sim
