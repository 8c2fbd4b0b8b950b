/*
 * Checks how JSON text becomes a SimWorldFile, and how text that cannot become one is refused. The
 * accepting tests call ParseWorld directly and compare the fields of the result, so an unexpected
 * error fails them by its exception. The refusing tests go through Try, which turns an InputError
 * into an Outcome with a line and a message to compare. Two tests are tables with one row per
 * case, and a failing row prints its own text. The last test also calls ParseJson, the layer
 * below, to find the exact nesting limit.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/sim/Json.h"
#include "platform/sim/WorldFile.h"

namespace quorvel::sim {
namespace {

using namespace std::string_literals;

// The line and message of the error a text gives; line 0 when it parses.
struct Outcome {
    std::size_t line = 0;
    std::string message;
};

// Only InputError is caught; another exception type escapes and fails the calling test. An error
// without a line gives 0, the same as a text that parses, but its message is then filled from
// what().
Outcome Try(const std::string& text) {
    try {
        ParseWorld(text);
        return {};
    } catch (const InputError& e) {
        return {e.line().value_or(0), e.what()};
    }
}

// One text that fills in nearly every section. It is a raw string, so its backslashes reach the
// parser as written and JSON's own escapes are what gets decoded.
TEST(WorldFile, ReadsEveryPartOfAWorld) {
    const SimWorldFile w = ParseWorld(R"({
  "locale": {"decimal": ",", "thousands": ".", "shortDate": "dd.MM.yyyy",
             "longTime": "HH:mm:ss", "am": "", "pm": ""},
  "localComputerName": "ADMIN01",
  "workstation": {
    "":        {"platform_id": 500, "ver_major": 5, "ver_minor": 1,
                "logged_on_users": 2, "langroup": "CORP", "lanroot": null},
    "OLDBOX":  {"status": 53}
  },
  "servers": {"records": [{"name": "ADMIN01", "comment": "Admin"}, {"name": null, "type": 3}],
              "totalEntries": 5, "bufferWhenEmpty": true},
  "nullBufferOnSuccess": false,
  "domainControllers": {"CORP": "\\\\DC01"},
  "wmi": {
    "ADMIN01": {
      "Win32_OperatingSystem": [[["Caption", "Windows 2000"], ["NumberOfProcesses", 42]]],
      "Win32_Share": {"error": "query"},
      "Win32_Service": {"instances": [[["Started", true]], [[{"unreadable": true}, null]]],
                        "breakAfter": 1}
    },
    "EMPTY": {}
  },
  "network": {"FILES": {"latencyMs": 40}, "OLDBOX": {"hang": true}},
  "printer": {"driver": "LaserJet", "scaleHeight": 15840, "scaleWidth": 11520.5,
              "lineHeight": {"12": 240, "10.5": 210}, "charWidth": {"12": 144},
              "startError": {"number": 482, "description": "Printer error"}},
  "faults": [{"op": "AddItem", "control": "lstMachineInfo", "at": 11,
              "number": 7, "description": "Out of memory"}]
})");
    EXPECT_EQ(w.locale.decimal, ",");
    EXPECT_EQ(w.locale.shortDate, "dd.MM.yyyy");
    EXPECT_EQ(w.locale.pm, "");
    EXPECT_EQ(w.net.localComputerName, "ADMIN01");
    // Asserted rather than expected, since the lookups below would make little sense with entries
    // missing.
    ASSERT_EQ(w.net.workstation.size(), 2u);
    // The empty string is an ordinary key here and sits beside the named computer.
    EXPECT_EQ(w.net.workstation.at("").ver_minor, 1u);
    EXPECT_EQ(w.net.workstation.at("").langroup, "CORP");
    // A JSON null leaves the optional unset, which differs from an empty text.
    EXPECT_FALSE(w.net.workstation.at("").lanroot);
    EXPECT_EQ(w.net.workstation.at("OLDBOX").status, 53u);
    // Listed without a status: the enumeration succeeded.
    EXPECT_EQ(w.net.serversStatus, 0u);
    ASSERT_EQ(w.net.servers.size(), 2u);
    EXPECT_EQ(w.net.servers[0].comment, "Admin");
    // The name is given as null, so the record exists without one, and its type is still read.
    EXPECT_FALSE(w.net.servers[1].name);
    EXPECT_EQ(w.net.servers[1].type, 3u);
    // The total is taken from the text and not counted from the records: 5 is stated while two are
    // listed.
    EXPECT_EQ(w.net.serversTotalEntries, 5u);
    EXPECT_TRUE(w.net.serversBufferWhenEmpty);
    // The raw string hands four backslashes to the parser, JSON decodes them to two, and the C++
    // literal on this line also stands for two.
    EXPECT_EQ(w.net.domainControllers.at("CORP"), "\\\\DC01");

    const SimComputer& admin = w.wmi.computers.at("ADMIN01");
    const SimClass& os = admin.classes.at("Win32_OperatingSystem");
    // These two size checks stop the test before the indexing below could run past the end.
    ASSERT_EQ(os.instances.size(), 1u);
    ASSERT_EQ(os.instances[0].size(), 2u);
    // Properties keep the order of the text, so index 1 is the second pair of the only instance.
    EXPECT_EQ(os.instances[0][1].name, "NumberOfProcesses");
    EXPECT_EQ(os.instances[0][1].value, PropertyValue::Integer(42));
    // The object form with "error" takes the place of an instance list and marks the query itself
    // as failing.
    EXPECT_TRUE(admin.classes.at("Win32_Share").queryError);
    const SimClass& services = admin.classes.at("Win32_Service");
    EXPECT_FALSE(services.queryError);
    // The object form with "instances" can also carry breakAfter, here 1 although two instances
    // are listed.
    EXPECT_EQ(services.breakAfter, 1u);
    ASSERT_EQ(services.instances.size(), 2u);
    // The second instance's pair has {"unreadable": true} where the name belongs, and that leaves
    // the name unset.
    EXPECT_FALSE(services.instances[1][0].name);
    // An empty object still creates the computer, so at() finds it, with no classes inside.
    EXPECT_TRUE(w.wmi.computers.at("EMPTY").classes.empty());

    EXPECT_EQ(w.network.computers.at("FILES").latencyMs, 40u);
    // FILES gives a latency alone, so hang keeps its default of false.
    EXPECT_FALSE(w.network.computers.at("FILES").hang);
    EXPECT_TRUE(w.network.computers.at("OLDBOX").hang);

    // The printer is optional, and the assertion guards the dereferences that follow.
    ASSERT_TRUE(w.printer);
    EXPECT_EQ(w.printer->driver, "LaserJet");
    EXPECT_EQ(w.printer->scaleWidth, 11520.5);
    // Font sizes are text keys in JSON and numbers in the map. 10.5 has an exact binary form, so
    // looking it up by value finds the entry parsed from "10.5".
    EXPECT_EQ(w.printer->lineHeight.at(10.5), 210);
    EXPECT_EQ(w.printer->charWidth.at(12), 144);
    ASSERT_TRUE(w.printer->startError);
    EXPECT_EQ(w.printer->startError->number, 482);
    // The text gives no source, so this is the default filled in by the reader.
    EXPECT_EQ(w.printer->startError->source, "Quorvel");
    ASSERT_EQ(w.faults.size(), 1u);
    EXPECT_EQ(w.faults[0].at, 11u);
    EXPECT_EQ(w.faults[0].description, "Out of memory");
}

// Covers sections that are missing and a section that is present but sparse.
TEST(WorldFile, AbsentPartsKeepTheirDefaults) {
    // The three leading bytes are the UTF-8 byte order mark, which must be skipped before the
    // opening brace. A printer given as null counts as no printer.
    const SimWorldFile w = ParseWorld("\xEF\xBB\xBF{\"printer\": null}");
    EXPECT_EQ(w.locale.longTime, "h:mm:ss tt");
    EXPECT_FALSE(w.net.localComputerName);
    // With no servers section the status is 6118. A section that is present but has no status
    // gives 0, as the test above shows, so the presence of the section alone changes the result.
    EXPECT_EQ(w.net.serversStatus, 6118u);
    EXPECT_FALSE(w.printer);
    EXPECT_TRUE(w.network.computers.empty());
    const SimWorldFile p = ParseWorld(R"({"printer": {"driver": "X"}})");
    ASSERT_TRUE(p.printer);
    // A printer with just a driver exists, but its measures stay unset instead of becoming zero.
    EXPECT_FALSE(p.printer->scaleWidth);
    EXPECT_TRUE(p.printer->charWidth.empty());
}

// The form of the JSON decides the type. Whole numbers are Integer up to 9223372036854775807, and
// one more makes them Unsigned, up to 18446744073709551615. A decimal point or an exponent makes a
// Real, even for 1.0 and 2E3. A number too small to hold, such as 1e-400, becomes 0.0 and is not
// an error.
TEST(WorldFile, PropertyValuesByTheirJsonForm) {
    const struct {
        const char* json;
        // An unset value means the property is unreadable, which must stay distinct from Null and
        // Empty, both of which are values.
        std::optional<PropertyValue> value;
    } cases[] = {
        {"null", PropertyValue::Null()},
        {"false", PropertyValue::Boolean(false)},
        {"-9223372036854775808", PropertyValue::Integer(std::numeric_limits<std::int64_t>::min())},
        {"9223372036854775807", PropertyValue::Integer(std::numeric_limits<std::int64_t>::max())},
        {"9223372036854775808", PropertyValue::Unsigned(9223372036854775808u)},
        {"18446744073709551615", PropertyValue::Unsigned(std::numeric_limits<std::uint64_t>::max())},
        {"-0", PropertyValue::Integer(0)},
        {"1.0", PropertyValue::Real(1.0)},
        {"2E3", PropertyValue::Real(2000.0)},
        {"-812.5e-1", PropertyValue::Real(-81.25)},
        {"1e-400", PropertyValue::Real(0.0)},
        {"\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\"", PropertyValue::Text("a\"\\/\b\f\n\r\t")},
        {"\"M\\u00fcller \\u20ac \\ud83d\\ude00 M\xC3\xBCller\"",
         PropertyValue::Text("M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80 M\xC3\xBCller")},
        {"\"nul\\u0000inside\"", PropertyValue::Text("nul\0inside"s)},
        {"{\"empty\": true}", PropertyValue::Empty()},
        // Arrays, as lists or marked; their elements are values.
        {"[]", PropertyValue::Array({})},
        {"[1, \"a\", null, {\"empty\": true}]",
         PropertyValue::Array({PropertyValue::Integer(1), PropertyValue::Text("a"), PropertyValue::Null(),
                               PropertyValue::Empty()})},
        {"{\"array\": [1, [2]]}",
         PropertyValue::Array({PropertyValue::Integer(1), PropertyValue::Array({PropertyValue::Integer(2)})})},
        {"{\"unreadable\": true}", std::nullopt},
    };
    for (const auto& c : cases) {
        // Puts the value into the smallest world that can hold it: computer A, class C, one
        // instance, one property p. For -0 the text is {"wmi": {"A": {"C": [[["p", -0]]]}}}. The
        // three brackets close the pair, the instance and the instance list.
        const std::string text = std::string(R"({"wmi": {"A": {"C": [[["p", )") + c.json + "]]]}}}";
        // Not wrapped in Try, so a row that fails to parse ends the test with the exception.
        const SimWorldFile w = ParseWorld(text);
        // at() throws where an index or key is absent, so a misplaced value cannot be read by
        // accident.
        EXPECT_EQ(w.wmi.computers.at("A").classes.at("C").instances.at(0).at(0).value, c.value) << c.json;
    }
}

// Errors about content start with a path of keys and list positions counted from 0, so
// servers/records/1 is the second record. Errors about syntax or number size are matched by their
// wording alone.
TEST(WorldFile, WhatIsWrongIsNamedWithItsLine) {
    const struct {
        // A std::string and not a plain pointer, because some rows hold a NUL after the closing
        // brace. The s suffix keeps the bytes behind it, which a pointer would cut off, leaving a
        // valid world.
        std::string text;
        std::size_t line;
        // A part of the expected message, not the whole. Many rows give the full path and others
        // just the telling words. Among the HRESULT rows, "0x800706BAA" is refused for its nine
        // digits, "0x" for having none, and "800706BA" for lacking the prefix.
        std::string message;
    } cases[] = {
        // Keys the world does not know, at every level.
        {"{\n  \"localComputerName\": \"A\",\n  \"workstaton\": {}\n}", 3, "the world: unknown key \"workstaton\""},
        {"{\"workstation\": {\"A\": {\n\"platfrom_id\": 500}}}", 2, "workstation/A: unknown key \"platfrom_id\""},
        {"{\"servers\": {\"records\": [{}, {\"nmae\": \"X\"}]}}", 1, "servers/records/1: unknown key \"nmae\""},
        {"{\"network\": {\"A\": {\"latency\": 5}}}", 1, "network/A: unknown key \"latency\""},
        {"{\"printer\": {\"scalewidth\": 5}}", 1, "printer: unknown key \"scalewidth\""},
        {"{\"faults\": [{\"op\": \"Print\", \"control\": \"Printer\", \"at\": 1, \"number\": 5, \"err\": 1}]}", 1,
         "faults/0: unknown key \"err\""},
        {"{\"wmi\": {\"A\": {\"C\": {\"instances\": [], \"breakafter\": 1}}}}", 1, "wmi/A/C: unknown key \"breakafter\""},
        {"{\"locale\": {\"Decimal\": \",\"}}", 1, "locale: unknown key \"Decimal\""},
        // A long key is shown shortened, a control character escaped.
        {"{\"" + std::string(100, 'k') + "\": 1}", 1, "unknown key \"" + std::string(40, 'k') + "...\""},
        {"{\"a\\nb\": 1}", 1, "unknown key \"a\\nb\""},
        // Numbers.
        {"{\"servers\": {\"status\":\n18446744073709551616}}", 2, "the integer 18446744073709551616 does not fit in 64 bits"},
        {"{\"servers\": {\"status\": -9223372036854775809}}", 1, "does not fit in 64 bits"},
        {"{\"servers\": {\"status\": 1e999}}", 1, "the number 1e999 is too large"},
        {"{\"printer\": {\"scaleHeight\": -0.5E+400}}", 1, "the number -0.5E+400 is too large"},
        {"{\"servers\": {\"status\": 4294967296}}", 1, "servers/status: integer out of range 0 to 4294967295"},
        {"{\"network\": {\"A\": {\"latencyMs\": -1}}}", 1, "network/A/latencyMs: integer out of range"},
        {"{\"servers\": {\"status\": 1.5}}", 1, "servers/status: expected an integer"},
        {"{\"servers\": {\"status\": 01}}", 1, "leading zero"},
        {"{\"servers\": {\"status\": -}}", 1, "expected a digit after '-'"},
        {"{\"servers\": {\"status\": 1.}}", 1, "expected a digit after the decimal point"},
        // The end of the value.
        {"{}\n\nx", 3, "text after the end of the JSON value: 'x'"},
        {"{}\0"s, 1, "a NUL character after the end of the JSON value"},
        {"{}\0{\"workstaton\": 1}"s, 1, "a NUL character after the end of the JSON value"},
        {"{} {}", 1, "text after the end of the JSON value"},
        {"", 1, "the file holds no JSON value"},
        {" \r\n\t", 2, "the file holds no JSON value"},
        {"{\"a\":\n", 2, "the file ends where a value should be"},
        // Syntax.
        {"{\r\n\"servers\": {\"status\": 0,,\r\n}", 2, "expected a key in double quotes, found ','"},
        {"{\r\"servers\": {\"status\": 0,,\r}", 2, "expected a key in double quotes, found ','"},
        {"{\"faults\": [1,]}", 1, "expected a value, found ']'"},
        {"{\"faults\": [1 2]}", 1, "expected ',' or ']' in a list, found '2'"},
        {"{\"a\" 1}", 1, "expected ':' after the key"},
        {"{\"printer\": nul}", 1, "expected a value"},
        {"{'a': 1}", 1, "expected a key in double quotes, found '''"},
        {"{\"localComputerName\": \"A\",\n \"localComputerName\": \"B\"}", 2, "the key \"localComputerName\" appears twice"},
        // Texts.
        {"{\"localComputerName\": \"AB", 1, "without its closing '\"'"},
        {"{\"localComputerName\": \"A\nB\"}", 1, "a line break inside a text"},
        {"{\"localComputerName\": \"A\x01\"}", 1, "a control character inside a text"},
        {"{\"localComputerName\": \"\\x41\"}", 1, "an unknown escape in a text: \\'x'"},
        {"{\"localComputerName\": \"\\u12\"}", 1, "four hexadecimal digits"},
        {"{\"localComputerName\": \"\\ud800x\"}", 1, "half of a surrogate pair"},
        {"{\"localComputerName\": \"\\udc00\"}", 1, "half of a surrogate pair"},
        {"{\"localComputerName\": \"\xC0\xAF\"}", 1, "not valid UTF-8"},
        {"{\"localComputerName\": \"\xED\xA0\x80\"}", 1, "not valid UTF-8"},
        {"{\"localComputerName\": \"\xF4\x90\x80\x80\"}", 1, "not valid UTF-8"},
        {"{\"localComputerName\": \"\xE2\x82\"}", 1, "not valid UTF-8"},
        // Values of the wrong shape.
        {"[]", 1, "the world: expected an object"},
        {"{\"servers\": {\n\"status\": 0,\n\"records\": \"FILES\"}}", 3, "servers/records: expected a list"},
        {"{\"wmi\": {\"A\": {\"C\": {\"error\": \"access\"}}}}", 1, "wmi/A/C/error: expected \"query\""},
        {"{\"wmi\": {\"A\": {\"C\": {\"error\": \"query\", \"instances\": []}}}}", 1, "wmi/A/C: expected a list of instances"},
        {"{\"wmi\": {\"A\": {\"C\": [[[\"p\"]]]}}}", 1, "wmi/A/C/0/0: expected a [name, value] pair"},
        {"{\"wmi\": {\"A\": {\"C\": [[[\"p\", {\"empty\": false}]]]}}}", 1, "wmi/A/C/0/0/1: expected a value"},
        {"{\"wmi\": {\"A\": {\"C\": [[[\"p\", [1,\n{\"unreadable\": true}]]]]}}}", 2,
         "wmi/A/C/0/0/1/1: an array's element cannot be unreadable"},
        {"{\"wmi\": {\"A\": {\"C\": [[[\"p\", {\"array\": 1}]]]}}}", 1, "wmi/A/C/0/0/1/array: expected a list"},
        // Failures and accounts.
        {"{\"wmi\": {\"A\": {\"connectError\": \"800706BA\"}}}", 1, "wmi/A/connectError: expected an HRESULT"},
        {"{\"wmi\": {\"A\": {\"connectError\": \"0x800706BAA\"}}}", 1, "expected an HRESULT"},
        {"{\"wmi\": {\"A\": {\"connectError\": \"0x\"}}}", 1, "expected an HRESULT"},
        {"{\"wmi\": {\"A\": {\"connectError\": \"0x8007-6BA\"}}}", 1, "expected an HRESULT"},
        {"{\"wmi\": {\"A\": {\"connectError\": 2147944122}}}", 1, "wmi/A/connectError: expected a text"},
        {"{\"wmi\": {\"A\": {\"C\": {\"hresult\": \"0x80041003\"}}}}", 1, "wmi/A/C: expected a list of instances"},
        {"{\"wmi\": {\"A\": {\"C\": {\"instances\": [], \"hresult\": \"0x80041003\"}}}}", 1,
         "wmi/A/C: expected a list of instances"},
        {"{\"wmi\": {\"A\": {\"C\": {\"error\": \"query\", \"hresult\": \"0xZ\"}}}}", 1,
         "wmi/A/C/hresult: expected an HRESULT"},
        {"{\"credentials\": {\"A\": {\"user\": \"CORP\\\\admin\"}}}", 1, "credentials/A: credentials needs \"password\""},
        {"{\"credentials\": {\"A\": {\"user\": \"u\", \"password\": \"p\", \"domain\": \"CORP\"}}}", 1,
         "credentials/A: unknown key \"domain\""},
        {"{\"credentials\": {\"A\": {\"user\": \"u\", \"password\": 1}}}", 1, "credentials/A/password: expected a text"},
        {"{\"printer\": {\"lineHeight\": {\"12pt\": 240}}}", 1, "printer/lineHeight/12pt: a font size must be a positive number"},
        {"{\"printer\": {\"charWidth\": {\"12\": \"wide\"}}}", 1, "printer/charWidth/12: expected a number"},
        {"{\"printer\": {\"charWidth\": {\"inf\": 144}}}", 1, "printer/charWidth/inf: a font size must be a positive number"},
        {"{\"printer\": {\"charWidth\": {\"-12\": 144}}}", 1, "a font size must be a positive number"},
        {"{\"printer\": {\"startError\": {\"description\": \"x\"}}}", 1, "printer/startError: startError needs \"number\""},
        {"{\"faults\": [{\"op\": \"Print\", \"control\": \"Printer\", \"number\": 5}]}", 1, "faults/0: a fault needs \"at\""},
        {"{\"faults\": [{\"op\": \"Pritn\", \"control\": \"Printer\", \"at\": 1, \"number\": 5}]}", 1, "unknown operation \"Pritn\""},
        {"{\"faults\": [{\"op\": \"Print\", \"control\": \"Printer\", \"at\": 0, \"number\": 5}]}", 1, "calls are counted from 1"},
        {"{\"network\": {\"A\": {\"hang\": \"yes\"}}}", 1, "network/A/hang: expected true or false"},
    };
    // The rows are independent, and the checks inside are expectations, so one failing row does
    // not hide the rest.
    for (const auto& c : cases) {
        const Outcome o = Try(c.text);
        EXPECT_EQ(o.line, c.line) << c.text << "\n" << o.message;
        // A search and not a comparison, because the rows hold fragments. The text and the full
        // message are printed to show which row failed.
        EXPECT_NE(o.message.find(c.message), std::string::npos) << c.text << "\n" << o.message;
    }
}

// Failures at two levels, connecting and querying, and the accounts that are kept beside the
// computers.
TEST(WorldFile, FailuresAndAccountsOfWmi) {
    const SimWorldFile w = ParseWorld(R"({
  "wmi": {
    "GONE": {"connectError": "0x800706BE"},
    "SHARES": {"Win32_Share": {"error": "query", "hresult": "0x80041003"},
               "Win32_Printer": {"hresult": "0xabc", "error": "query"},
               "Win32_Service": {"error": "query"}},
    "SECURE": {}
  },
  "credentials": {"SECURE": {"user": "CORP\\admin", "password": "s3cret"}}
})");
    // connectError stands among the class names in the text, but it is read as the computer's own
    // failure.
    EXPECT_EQ(w.wmi.computers.at("GONE").connectError, 0x800706BEu);
    EXPECT_TRUE(w.wmi.computers.at("GONE").classes.empty()) << "connectError is no class";
    const SimComputer& shares = w.wmi.computers.at("SHARES");
    // A query that fails does not mark the connection as failed; the two are kept apart.
    EXPECT_FALSE(shares.connectError);
    EXPECT_TRUE(shares.classes.at("Win32_Share").queryError);
    // The code is optional and goes with "error": "query". On its own, or beside "instances", it
    // is refused in the table above.
    EXPECT_EQ(shares.classes.at("Win32_Share").queryHresult, 0x80041003u);
    // Fewer than eight digits and lower case are accepted, and hresult may come before error, so
    // the order of the keys does not matter.
    EXPECT_EQ(shares.classes.at("Win32_Printer").queryHresult, 0xABCu);
    EXPECT_TRUE(shares.classes.at("Win32_Service").queryError);
    // A failed query without a code leaves the code unset and not zero, so readers must test for
    // it before use.
    EXPECT_FALSE(shares.classes.at("Win32_Service").queryHresult);
    // Accounts are stored in their own map under the computer's name. SECURE appears in both
    // sections, and only the account gives it an entry here.
    ASSERT_EQ(w.wmi.credentials.size(), 1u);
    // The two backslashes in the raw string are one escaped backslash in JSON, and the literal
    // here is also one.
    EXPECT_EQ(w.wmi.credentials.at("SECURE").user, "CORP\\admin");
    EXPECT_EQ(w.wmi.credentials.at("SECURE").password, "s3cret");
}

// Tests both sides of the limit, then a text far beyond it.
TEST(WorldFile, NestingIsCappedAtItsDepth) {
    // nested(2) gives [[]]: as many opening brackets as closing ones, with nothing inside.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // ParseJson and not ParseWorld, because a world must be an object and would refuse a list
    // whatever its depth.
    EXPECT_NO_THROW(ParseJson(nested(kJsonMaxDepth)));
    EXPECT_THROW(ParseJson(nested(kJsonMaxDepth + 1)), InputError);

    // 20,000 deep on 20,000 lines: refused where the cap is passed, without
    // the memory or the stack that nesting would take.
    std::string deep = "{\"wmi\": ";
    // Every round opens one more object and ends the line. Nothing is ever closed, so a parser
    // that read on to the end would report a different error on a much later line.
    for (int k = 0; k < 20000; ++k) deep += "{\"a\":\n";
    const Outcome o = Try(deep);
    EXPECT_EQ(o.line, kJsonMaxDepth);
    // The number is written out, so a change to kJsonMaxDepth must be followed here.
    EXPECT_NE(o.message.find("nested more than 64 deep"), std::string::npos) << o.message;
}

}  // namespace
}  // namespace quorvel::sim
