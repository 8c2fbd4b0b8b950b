// clsAPI over the in-memory platform: results, absent results, and that every
// buffer a call hands out is released exactly once, whatever it returned.
#include "netdir/clsAPI.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "platform/sim/SimNetApi.h"
#include "tests/netdir/ForwardingNetApi.h"

namespace quorvel {
namespace {

using sim::SimNetApi;
using sim::SimNetWorld;
using sim::SimServerRecord;
using sim::SimWorkstation;

// Runs clsAPI against an in-memory network and checks the values it returns as well as its
// handling of platform buffers. Tests fill world with records from Station and Server, call
// through net, and read the transcript to see which calls were made. Where the substitute cannot
// give a strange enough answer, a class derived from ForwardingNetApi sits between it and a second
// clsAPI. Such a wrapper still ends in the same api object, so the fixture's buffer check at the
// end of each test covers it too.
SimWorkstation Station(std::uint32_t platformId, std::optional<std::string> langroup) {
    SimWorkstation w;
    w.platform_id = platformId;
    w.ver_major = 5;
    w.ver_minor = 0;
    w.logged_on_users = 1;
    w.computername = "ADMIN01";
    w.langroup = std::move(langroup);
    w.lanroot = "";
    return w;
}

// A nullopt stands for a null pointer in the record, which is a different input from an empty
// string even though both read back as empty text.
SimServerRecord Server(std::optional<std::string> name, std::optional<std::string> comment) {
    SimServerRecord r;
    r.name = std::move(name);
    r.comment = std::move(comment);
    return r;
}

class ClsApiTest : public ::testing::Test {
protected:
    // Runs after each test, so a test needs no release check of its own. Equal counts alone could
    // hide a buffer freed twice while another leaks; the outstanding and bad-free counts catch
    // that.
    void TearDown() override {
        EXPECT_EQ(api.buffersFreed(), api.buffersHandedOut());
        EXPECT_EQ(api.buffersOutstanding(), 0u);
        EXPECT_EQ(api.badFrees(), 0u);
    }

    // The order of these members matters: api is built on world and transcript, and net on api, so
    // each has to be constructed before the one that uses it and destroyed after it.
    SimNetWorld world;
    sim::Transcript transcript;
    SimNetApi api{world, &transcript};
    clsAPI net{api};
};

// ---- GetWorkstationInfo ---------------------------------------------------

TEST_F(ClsApiTest, WorkstationInfoOfTheLocalComputerByTheEmptyName) {
    world.workstation[""] = Station(500, "CORP");
    world.workstation[""].ver_major = 6;
    world.workstation[""].ver_minor = 1;
    world.workstation[""].logged_on_users = 2;

    const auto info = net.GetWorkstationInfo("");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->platformId, 500);
    EXPECT_EQ(info->verMajor, 6);
    EXPECT_EQ(info->verMinor, 1);
    EXPECT_EQ(info->loggedOnUsers, 2);
    EXPECT_EQ(info->platformText, "NT Platform");
    EXPECT_EQ(info->langroup, "CORP");
    // The two spaces are the empty server name between the call and its level, 102. The name is
    // passed on as it is and not replaced by the computer's own.
    EXPECT_EQ(transcript.lines(), std::vector<std::string>{"wkstagetinfo  102"});
    EXPECT_EQ(api.buffersHandedOut(), 1u);
}

// The record holds unsigned 32-bit fields and the result signed ones with the same bits:
// 0xFFFFFFFF becomes -1, and 0x800001F4 becomes INT32_MIN + 500. The platform text must come from
// the whole number, or that last value would pass for 500.
TEST_F(ClsApiTest, PlatformTextAndNumbersComeFromTheRecordAsSigned32Bit) {
    struct Case {
        std::uint32_t platformId;
        std::int32_t expectedId;
        const char* expectedText;
    };
    const Case cases[] = {
        {500, 500, "NT Platform"},
        {300, 300, "Win9x Platform"},
        {400, 400, "Unknown Platform"},
        {0, 0, "Unknown Platform"},
        {501, 501, "Unknown Platform"},
        {0xFFFFFFFFu, -1, "Unknown Platform"},
        {0x800001F4u, INT32_MIN + 500, "Unknown Platform"},  // 500 in the low bits only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platformId);
        world.workstation["PC"] = Station(c.platformId, "WG");
        // Set again in each round because assigning a new Station has just replaced the whole
        // record.
        world.workstation["PC"].ver_major = 0x80000000u;
        world.workstation["PC"].logged_on_users = 0xFFFFFFFEu;
        const auto info = net.GetWorkstationInfo("PC");
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->platformId, c.expectedId);
        EXPECT_EQ(info->platformText, c.expectedText);
        EXPECT_EQ(info->verMajor, INT32_MIN);
        EXPECT_EQ(info->loggedOnUsers, -2);
    }
}

// The texts go from UTF-8 to the record's UTF-16 and back, so the cases cover two- and three-byte
// characters, a character beyond the 16-bit range, and spaces that must survive at both ends.
TEST_F(ClsApiTest, LangroupTexts) {
    struct Case {
        std::optional<std::string> langroup;
        std::string expected;
    };
    const Case cases[] = {
        {"WORKGROUP", "WORKGROUP"},
        {"", ""},
        {std::nullopt, ""},  // a null pointer in the record
        {"M\xC3\x9CNCHEN \xE6\x97\xA5\xE6\x9C\xAC", "M\xC3\x9CNCHEN \xE6\x97\xA5\xE6\x9C\xAC"},
        {"\xF0\x9F\x96\xA5 lab", "\xF0\x9F\x96\xA5 lab"},  // a surrogate pair
        {" CORP ", " CORP "},
    };
    for (const Case& c : cases) {
        world.workstation["PC"] = Station(500, c.langroup);
        const auto info = net.GetWorkstationInfo("PC");
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->langroup, c.expected);
    }
}

// Three names carry a failing status and two have no entry in the world; each gives an absent
// result instead of a record with default values.
TEST_F(ClsApiTest, WorkstationInfoIsAbsentWhenTheCallGivesNoRecord) {
    world.workstation["OLDBOX"].status = 53;
    world.workstation["LOCKED"].status = 5;
    world.workstation["SLOW"].status = 2114;
    for (const char* name : {"OLDBOX", "LOCKED", "SLOW", "NOWHERE", "admin01"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(net.GetWorkstationInfo(name).has_value());
    }
    world.workstation["PC"] = Station(500, "CORP");
    // Status alone does not prove there is a record: here the call reports success and leaves the
    // pointer null, so the pointer has to be checked before it is read.
    world.nullBufferOnSuccess = true;
    EXPECT_FALSE(net.GetWorkstationInfo("PC").has_value());
    // Shows that the platform was really asked about PC, so the absent result comes from the null
    // buffer and not from an earlier exit.
    EXPECT_EQ(transcript.lines().back(), "wkstagetinfo PC 102");
}

// A platform that hands a record out with a failing status.
class BufferWithFailure : public nettest::ForwardingNetApi {
public:
    using ForwardingNetApi::ForwardingNetApi;
    // The inner call fills bufptr as usual; its status is dropped and a failing one returned,
    // which leaves the caller owning a buffer it might not expect.
    std::uint32_t NetWkstaGetInfo(const char16_t* name, std::uint32_t level,
                                  std::uint8_t** bufptr) override {
        inner_.NetWkstaGetInfo(name, level, bufptr);
        return 2138;
    }
};

TEST_F(ClsApiTest, WorkstationBufferHandedOutWithAFailureIsStillReleased) {
    world.workstation["PC"] = Station(500, "CORP");
    BufferWithFailure odd(api);
    clsAPI oddNet(odd);
    EXPECT_FALSE(oddNet.GetWorkstationInfo("PC").has_value());
    // Proves that a buffer existed. Its release is checked in TearDown, since the wrapper passes
    // NetApiBufferFree on to api.
    EXPECT_EQ(api.buffersHandedOut(), 1u);
}

// ---- GetLocalMachineName ----------------------------------------------------

TEST_F(ClsApiTest, LocalMachineNameAsTheSystemGivesIt) {
    struct Case {
        std::optional<std::string> name;
        std::string expected;
    };
    const Case cases[] = {
        {"ADMIN01", "ADMIN01"},
        {"vm", "vm"},                                    // no change of case
        {" PC 1 ", " PC 1 "},                            // no trimming
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},          // 15: the most that fits
        {"ABCDEFGHIJKLMNOP", ""},                        // too long: the call fails
        {"M\xC3\x9C" "LLER", "M\xC3\x9C" "LLER"},        // through the code page
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("<none>"));
        world.localComputerName = c.name;
        EXPECT_EQ(net.GetLocalMachineName(), c.expected);
    }
    EXPECT_EQ(transcript.lines().back(), "getcomputername");
}

// A platform that asks for a 16-character buffer of size 16 and then claims
// more characters than fit.
class OverstatedName : public nettest::ForwardingNetApi {
public:
    using ForwardingNetApi::ForwardingNetApi;
    // Notes the size on the way in, since the call uses the same variable to report the length on
    // the way out, and then overwrites that length.
    int GetComputerNameA(char* buffer, std::uint32_t* size) override {
        passedSize = *size;
        const int ok = inner_.GetComputerNameA(buffer, size);
        *size = 4096;
        return ok;
    }
    std::uint32_t passedSize = 0;
};

TEST_F(ClsApiTest, LocalMachineNameNeverReadsPastItsBuffer) {
    world.localComputerName = "VM";
    OverstatedName odd(api);
    clsAPI oddNet(odd);
    const std::string name = oddNet.GetLocalMachineName();
    EXPECT_EQ(odd.passedSize, 16u);
    // The name is cut by the reported length and not at the terminator, so a claim of 4096 is
    // limited to the 16 characters of the buffer, and the zero after VM stays in the text.
    EXPECT_EQ(name.size(), 16u);
    // The explicit length of 3 is needed to compare the embedded zero; a plain literal would end
    // at VM.
    EXPECT_EQ(name.substr(0, 3), std::string("VM\0", 3));
}

// ---- GetDC ------------------------------------------------------------------

TEST_F(ClsApiTest, DomainControllerNameLosesOneLeadingPairOfBackslashes) {
    struct Case {
        std::string returned;
        std::string expected;
    };
    const Case cases[] = {
        {"\\\\DC01", "DC01"},
        {"DC01", "DC01"},
        {"\\DC01", "\\DC01"},
        {"\\\\\\\\DC01", "\\\\DC01"},
        {"\\\\", ""},
        {"", ""},
        {"DC\\\\01", "DC\\\\01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.returned);
        world.domainControllers["CORP"] = c.returned;
        EXPECT_EQ(net.GetDC("CORP"), c.expected);
    }
    // One buffer per case, including the two whose result is empty: an empty name still arrives in
    // a buffer that must be released.
    EXPECT_EQ(api.buffersHandedOut(), std::size(cases));
    EXPECT_EQ(transcript.lines().back(), "getdcname CORP");
}

TEST_F(ClsApiTest, DomainControllerNotFoundIsEmpty) {
    world.domainControllers["CORP"] = "\\\\DC01";
    EXPECT_EQ(net.GetDC("WORKGROUP"), "");
    // The name goes to the platform in the case it was given, and the substitute finds no
    // controller under the small-letter spelling.
    EXPECT_EQ(net.GetDC("corp"), "");
    EXPECT_EQ(net.GetDC(""), "");
    world.nullBufferOnSuccess = true;
    // CORP does have a controller, but the call now succeeds without a buffer; that gives the same
    // empty text as a failed lookup.
    EXPECT_EQ(net.GetDC("CORP"), "");
    EXPECT_EQ(transcript.lines(), (std::vector<std::string>{"getdcname WORKGROUP",
                                                            "getdcname corp", "getdcname ",
                                                            "getdcname CORP"}));
}

// ---- GetServers -------------------------------------------------------------

TEST_F(ClsApiTest, ServersInThePlatformsOrderWithTheirComments) {
    world.serversStatus = 0;
    world.servers = {Server("ZED", "Print room"), Server("ADMIN01", ""),
                     Server("ALPHA", std::nullopt), Server(std::nullopt, "nameless"),
                     Server("ZED", "Print room")};

    const auto table = net.GetServers();
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->RowCount(), 5u);
    // UBound is the last row index, one less than the row count, which is why the loop below runs
    // up to and including it.
    EXPECT_EQ(table->UBound(), 4);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ZED", "Print room"}, {"ADMIN01", ""}, {"ALPHA", ""}, {"", "nameless"},
        {"ZED", "Print room"}};
    for (std::int32_t r = 0; r <= table->UBound(); ++r) {
        EXPECT_EQ(table->Cell(r, ServerTable::kName), expected[r].first) << r;
        EXPECT_EQ(table->Cell(r, ServerTable::kComment), expected[r].second) << r;
    }
    EXPECT_EQ(transcript.lines(), std::vector<std::string>{"serverenum 101 4096"});
    EXPECT_EQ(api.buffersHandedOut(), 1u);
}

// The entries read decide the result, not the status: even with a failing status of 5 the two rows
// are returned. The total of 40 must not set the row count, or the table would be read past the
// two entries in the buffer.
TEST_F(ClsApiTest, ServersAreTakenWhateverTheStatus) {
    world.servers = {Server("FILES", "f"), Server("MAIL", "m")};
    world.serversTotalEntries = 40;  // more on the network than were read
    for (const std::uint32_t status : {0u, kErrorMoreData, 5u}) {
        SCOPED_TRACE(status);
        world.serversStatus = status;
        const auto table = net.GetServers();
        ASSERT_TRUE(table.has_value());
        ASSERT_EQ(table->RowCount(), 2u);
        EXPECT_EQ(table->Cell(1, ServerTable::kName), "MAIL");
    }
}

TEST_F(ClsApiTest, NoServersIsAbsentAndAnyBufferIsReleased) {
    struct Case {
        std::uint32_t status;
        bool bufferWhenEmpty;
        std::optional<std::uint32_t> total;
    };
    const Case cases[] = {
        {6118, false, std::nullopt},  // no browse list
        {0, false, std::nullopt},     // nothing found
        {0, true, std::nullopt},      // zero entries, yet a buffer
        {kErrorMoreData, true, 12},   // a total without entries
    };
    for (const Case& c : cases) {
        world.serversStatus = c.status;
        world.serversBufferWhenEmpty = c.bufferWhenEmpty;
        world.serversTotalEntries = c.total;
        EXPECT_FALSE(net.GetServers().has_value());
    }
    // The last two cases hand out a buffer with zero entries. It has to be released although
    // GetServers takes nothing from it.
    EXPECT_EQ(api.buffersHandedOut(), 2u);
}

// Records what GetServers passes; can also lose the buffer the platform made.
class EnumProbe : public nettest::ForwardingNetApi {
public:
    using ForwardingNetApi::ForwardingNetApi;
    // Copies the arguments before the call goes on, because the platform may write to the resume
    // handle. The value 99 marks a null handle, so it cannot be mistaken for a start at 0.
    std::uint32_t NetServerEnum(const NetServerEnumArgs& call) override {
        passedServer = call.servername;
        passedLevel = call.level;
        passedPrefMax = call.prefmaxlen;
        passedType = call.servertype;
        passedDomain = call.domain;
        passedResume = call.resume_handle != nullptr ? *call.resume_handle : 99;
        const auto status = inner_.NetServerEnum(call);
        if (dropBuffer) {
            // Freed here before the pointer is cleared, because the caller can no longer do it and
            // TearDown would count the buffer as outstanding. The entry count written by the inner
            // call stays as it was.
            inner_.NetApiBufferFree(*call.bufptr);
            *call.bufptr = nullptr;
        }
        return status;
    }
    bool dropBuffer = false;
    // Starts as a non-null text so that a later null can only come from the call.
    const char16_t* passedServer = u"unset";
    const char16_t* passedDomain = u"unset";
    std::uint32_t passedLevel = 0, passedPrefMax = 0, passedType = 0, passedResume = 99;
};

TEST_F(ClsApiTest, ServerEnumerationAsksForTheNtComputersOfThePrimaryDomain) {
    world.serversStatus = 0;
    world.servers = {Server("FILES", "")};
    EnumProbe probe(api);
    clsAPI probed(probe);
    ASSERT_TRUE(probed.GetServers().has_value());
    // Null for both server and domain leaves the choice to the platform; an empty string would be
    // a different request.
    EXPECT_EQ(probe.passedServer, nullptr);
    EXPECT_EQ(probe.passedDomain, nullptr);
    EXPECT_EQ(probe.passedLevel, 101u);
    EXPECT_EQ(probe.passedPrefMax, 0xFFFFFFFFu);
    EXPECT_EQ(probe.passedType, 4096u);
    EXPECT_EQ(probe.passedResume, 0u);

    // Entries claimed without a buffer to read them from.
    probe.dropBuffer = true;
    // The count still says one entry while the pointer is null, so the count alone must not start
    // the reading of rows.
    EXPECT_FALSE(probed.GetServers().has_value());
}

// A platform whose text conversion fails for one given text.
class FailingLength : public nettest::ForwardingNetApi {
public:
    using ForwardingNetApi::ForwardingNetApi;
    // Throws while the text is being measured, which happens while the platform's buffer is still
    // held. Other texts, null included, go on to the inner call.
    int lstrlenW(const char16_t* text) override {
        if (text != nullptr && std::u16string_view(text) == u"BROKEN") throw std::bad_alloc();
        return inner_.lstrlenW(text);
    }
};

// Each text is converted on its own: a failed comment leaves its row's name in place, a failed
// name leaves its comment, and the rows after them are still read. The exception must not leave
// clsAPI.
TEST_F(ClsApiTest, AFailingConversionLeavesItsTextEmptyAndTheRestIntact) {
    world.serversStatus = 0;
    world.servers = {Server("FILES", "BROKEN"), Server("BROKEN", "x"), Server("MAIL", "m")};
    world.workstation["PC"] = Station(500, "BROKEN");
    world.domainControllers["CORP"] = "BROKEN";
    FailingLength odd(api);
    clsAPI oddNet(odd);

    const auto table = oddNet.GetServers();
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->RowCount(), 3u);
    EXPECT_EQ(table->Cell(0, ServerTable::kName), "FILES");
    EXPECT_EQ(table->Cell(0, ServerTable::kComment), "");
    EXPECT_EQ(table->Cell(1, ServerTable::kName), "");
    EXPECT_EQ(table->Cell(1, ServerTable::kComment), "x");
    EXPECT_EQ(table->Cell(2, ServerTable::kName), "MAIL");

    const auto info = oddNet.GetWorkstationInfo("PC");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->langroup, "");
    EXPECT_EQ(oddNet.GetDC("CORP"), "");
    // One buffer each for the server list, the workstation record and the controller name.
    // TearDown then shows that the exceptions did not skip a release.
    EXPECT_EQ(api.buffersHandedOut(), 3u);
}

}  // namespace
}  // namespace quorvel
