// Random substitute machines through the whole collector: any value kind in
// any property, failing names and values, broken enumerations, refused
// queries, thousands of instances. Checks the shape of every result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "inventory/InfoTable.h"
#include "inventory/Sections.h"
#include "inventory/ValueText.h"
#include "inventory/cWmiInfo.h"
#include "platform/sim/SimDateTimeFormat.h"
#include "platform/sim/SimWmi.h"
#include "platform/sim/SimWorld.h"

namespace {

using namespace quorvel;
using quorvel::sim::SimClass;
using quorvel::sim::SimInstance;
using quorvel::sim::SimProperty;

// Turns fuzzer bytes into a locale and one substitute computer, runs the collector over it and
// aborts when the resulting table breaks a rule. Shapes takes class and property names from the
// collector's own section tables, so that many random properties are ones it handles. The
// instances go into a SimWmiWorld that GetWmiInfo reads, and ExpectedRows walks the same world by
// itself to get the row count the table must have. Choices are drawn from one provider in
// sequence, so moving a draw gives saved inputs another meaning.
struct ClassShape {
    std::string_view name;
    std::vector<std::string_view> properties;  // the handled names, for the generator
};

// Two lambdas do the same work because FixedSection and BlockSection are distinct types. A shape
// needs at least one property, since RandomName uses size() - 1 as an upper bound, which would
// wrap around at zero.
std::vector<ClassShape> Shapes() {
    std::vector<ClassShape> shapes;
    auto fixed = [&](const inventory::FixedSection& s) {
        ClassShape c{s.className, {}};
        for (const auto& r : s.rows) c.properties.push_back(r.property);
        shapes.push_back(c);
    };
    auto block = [&](const inventory::BlockSection& s) {
        ClassShape c{s.className, {}};
        for (const auto& r : s.rows) c.properties.push_back(r.property);
        shapes.push_back(c);
    };
    fixed(inventory::kOperatingSystem);
    fixed(inventory::kComputerSystem);
    block(inventory::kLogicalDisk);
    block(inventory::kPrinter);
    block(inventory::kShare);
    block(inventory::kService);
    block(inventory::kNetworkAdapter);
    return shapes;
}

// Texts that random bytes would seldom hit: blanks, other letter cases, date-like digits and
// numbers at an edge. For example, 2147483648 is one more than a signed 32-bit integer holds, and
// 1e400 is beyond a double.
const char* const kTexts[] = {
    "", " ", "   ", "\t", "Running", " running ", "RUNNING", "Paused", "True", " TRUE ", "false",
    "20040315093005.000000-300", "2004031509300", "200403", "99991231235959", "00000000000000",
    "20041399999999", "-999-9-9-9-9-9", "1e90315093005", "2147483648", "10737418240", "1,048,576",
    "1e400", "-0", "abc", "C:\\WINNT", "\xC3\xA9\xC3\xA9", "\xFF\xFE", "9999999999999999999999",
};

PropertyValue RandomValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0: return PropertyValue::Empty();
        case 1: return PropertyValue::Null();
        case 2: return PropertyValue::Other();
        case 3: return PropertyValue::Boolean(in.ConsumeBool());
        case 4: return PropertyValue::Integer(in.ConsumeIntegral<std::int64_t>());
        case 5: return PropertyValue::Unsigned(in.ConsumeIntegral<std::uint64_t>());
        case 6: {
            const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
            double d;
            std::memcpy(&d, &bits, sizeof d);  // every double, NaN and infinities included
            return PropertyValue::Real(d);
        }
        case 7: return PropertyValue::Text(kTexts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTexts) - 1)]);
        default: return PropertyValue::Text(in.ConsumeRandomLengthString(24));
    }
}

std::string RandomName(FuzzedDataProvider& in, const ClassShape& shape) {
    const int pick = in.ConsumeIntegralInRange<int>(0, 9);
    std::string name(shape.properties[in.ConsumeIntegralInRange<std::size_t>(0, shape.properties.size() - 1)]);
    if (pick == 8) {
        // XOR with 0x20 swaps the case of an ASCII letter, so Name becomes nAME; other characters
        // turn into different ones. KeyText compares names exactly, so such a property must not
        // count as the key.
        for (char& c : name) c = static_cast<char>(c ^ 0x20);  // another letter case
    } else if (pick == 9) {
        name = in.ConsumeRandomLengthString(12);
    }
    return name;
}

SimInstance RandomInstance(FuzzedDataProvider& in, const ClassShape& shape) {
    SimInstance instance;
    const int count = in.ConsumeIntegralInRange<int>(0, 12);
    for (int i = 0; i < count; ++i) {
        SimProperty p;
        // One draw in sixteen leaves the name unset, and likewise the value below; KeyText passes
        // over such a property. The same name can be drawn several times for one instance.
        if (in.ConsumeIntegralInRange<int>(0, 15) != 0) p.name = RandomName(in, shape);
        if (in.ConsumeIntegralInRange<int>(0, 15) != 0) p.value = RandomValue(in);
        instance.push_back(std::move(p));
    }
    return instance;
}

// The text a block cell ends with after the walk: the last readable store wins.
std::string KeyText(const SimInstance& instance, std::string_view property, const LocaleSettings& locale) {
    std::string text;
    for (const SimProperty& p : instance) {
        if (!p.name || *p.name != property || !p.value) continue;
        // A value that yields no text leaves the earlier one standing: Running followed by such a
        // value still ends as Running.
        if (auto t = ValueText(*p.value, locale)) text = *t;
    }
    return text;
}

// Takes off spaces and nothing else, so a lone tab still counts as text when ExpectedRows decides
// whether an instance is listed.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Rows that a class appends, counted from the world alone.
std::int64_t ExpectedRows(const SimClass& cls, const inventory::BlockSection& section, const LocaleSettings& locale) {
    if (cls.queryError) return 0;
    std::size_t n = cls.instances.size();
    // Instances behind the break are not delivered and add no rows. A break at or past the end
    // changes nothing here.
    if (cls.breakAfter && *cls.breakAfter < n) n = *cls.breakAfter;
    std::int64_t rows = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const SimInstance& inst = cls.instances[i];
        bool listed;
        // Sections with the StartedAndRunning rule need both texts to match, trimmed and without
        // regard to ASCII case. In the others, the property of the first row must not be blank.
        if (section.listed == inventory::StartedAndRunning) {
            listed = Upper(Trim(KeyText(inst, "Started", locale))) == "TRUE" &&
                     Upper(Trim(KeyText(inst, "State", locale))) == "RUNNING";
        } else {
            listed = !Trim(KeyText(inst, section.rows[0].property, locale)).empty();
        }
        // A listed instance adds the section's rows from firstAppended on: six rows with
        // firstAppended 2 would add four.
        if (listed) rows += static_cast<std::int64_t>(section.rows.size() - section.firstAppended);
    }
    return rows;
}

// Unlike assert, this stays in force when NDEBUG is defined.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<ClassShape> shapes = Shapes();
    // When the bytes run out, the provider returns the lower bound of a range. An empty input
    // therefore gives the default locale, a machine named ELSEWHERE and no classes, and the table
    // must end at row 27.
    FuzzedDataProvider in(data, size);

    LocaleSettings locale;
    if (in.ConsumeBool()) {
        locale.decimal = in.ConsumeRandomLengthString(3);
        locale.thousands = in.ConsumeRandomLengthString(3);
        locale.shortDate = in.ConsumeRandomLengthString(16);
        locale.longTime = in.ConsumeRandomLengthString(16);
        locale.am = in.ConsumeRandomLengthString(4);
        locale.pm = in.ConsumeRandomLengthString(4);
        // Dates then go through a platform formatter, as they do in the programs.
        locale.dateTime = std::make_shared<sim::SimDateTimeFormat>(locale);
    }

    sim::SimWmiWorld world;
    const bool reachable = in.ConsumeIntegralInRange<int>(0, 15) != 0;
    // An unreachable machine is stored under another name, so the request for HOST below finds no
    // computer. Its classes are filled in all the same.
    sim::SimComputer& host = world.computers[reachable ? "HOST" : "ELSEWHERE"];
    for (const ClassShape& shape : shapes) {
        const int mode = in.ConsumeIntegralInRange<int>(0, 7);
        if (mode == 0) continue;  // class missing
        SimClass& cls = host.classes[std::string(shape.name)];
        if (mode == 1) {
            cls.queryError = true;
            continue;
        }
        // A few templates, each repeated: thousands of instances from a short input.
        const int templates = in.ConsumeIntegralInRange<int>(0, 4);
        for (int t = 0; t < templates; ++t) {
            const SimInstance instance = RandomInstance(in, shape);
            const int repeat = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange<int>(1, 700);
            cls.instances.insert(cls.instances.end(), static_cast<std::size_t>(repeat), instance);
        }
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
            // The upper bound lies one past the instance count, so the break can also fall exactly
            // at the end or behind it.
            cls.breakAfter = in.ConsumeIntegralInRange<std::size_t>(0, cls.instances.size() + 1);
        }
    }

    sim::SimWmi wmi(world);
    const InfoTable table = cWmiInfo(wmi, locale).GetWmiInfo("HOST");

    std::int64_t appended = 0;
    if (reachable) {
        auto rows = [&](const inventory::BlockSection& s) {
            const auto it = host.classes.find(std::string(s.className));
            return it == host.classes.end() ? 0 : ExpectedRows(it->second, s, locale);
        };
        appended = rows(inventory::kLogicalDisk) + rows(inventory::kPrinter) + rows(inventory::kShare) +
                   rows(inventory::kService) + rows(inventory::kNetworkAdapter);
    }
    // The 28 fixed rows, 0 to 27, exist whatever the computer answers. UBound goes on counting
    // past kCapacityLastRow, where the cells must then read as empty.
    Check(table.UBound() == 27 + appended, "UBound is 27 plus the rows appended");

    std::vector<std::string_view> fixedLabels(28);
    for (const auto* s : {&inventory::kOperatingSystem, &inventory::kComputerSystem}) {
        for (const auto& r : s->rows) fixedLabels[static_cast<std::size_t>(r.row)] = r.label;
    }
    std::set<std::string_view> blockLabels = {""};
    for (const auto* s : {&inventory::kLogicalDisk, &inventory::kPrinter, &inventory::kShare, &inventory::kService,
                          &inventory::kNetworkAdapter}) {
        for (const auto& r : s->rows) blockLabels.insert(r.label);
    }
    for (std::int32_t r = 0; r <= table.UBound(); ++r) {
        const std::string& label = table.Cell(r, InfoTable::kLabel);
        const std::string& value = table.Cell(r, InfoTable::kValue);
        if (r <= 27) {
            Check(label.empty() || label == fixedLabels[static_cast<std::size_t>(r)], "fixed row label");
            // Where the label is empty, the value has to be empty too; a label without a value is
            // allowed.
            Check(!label.empty() || value.empty(), "a fixed row value without its label");
        } else if (r <= InfoTable::kCapacityLastRow) {
            Check(blockLabels.count(label) != 0, "appended row label");
        } else {
            Check(label.empty() && value.empty(), "rows past the capacity are empty");
        }
        // This covers the fixed rows as well: with no computer behind the name, not even their
        // labels are filled in.
        if (!reachable) Check(label.empty() && value.empty(), "unreachable computer: empty rows");
    }
    return 0;
}
