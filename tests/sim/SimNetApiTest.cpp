// The in-memory network calls: what they hand out, what they print, and how
// they count buffers. Scenario tests and clsAPI's tests stand on these.
#include "platform/sim/SimNetApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorvel::sim {
namespace {

// Checks the in-memory versions of the Windows network and kernel calls: their statuses, the
// layout of their records, their transcript lines and their buffer counts. The fixture builds one
// api over one world and one transcript. Tests fill or change the world after the api is made, and
// the api must see those changes at its next call. Buffers come out of the Net calls and go back
// through NetApiBufferFree, with the counters following them on the way.
class SimNetApiTest : public ::testing::Test {
protected:
    SimNetWorld world;
    Transcript transcript;
    // Uses the two members above, so it has to stay below them: it is then built after them and
    // destroyed before them.
    SimNetApi api{world, &transcript};
};

// Gives a null pointer a text of its own, so that a comparison can tell a missing text from an
// empty one and a failing check prints something instead of reading through null.
std::string Text(const char16_t* p) {
    if (p == nullptr) return "<null>";
    std::string out;
    for (; *p != u'\0'; ++p) out += static_cast<char>(*p);  // ASCII fixtures only
    return out;
}

TEST_F(SimNetApiTest, PrintsEachCallWithEscapedTextsBeforeItsOutcome) {
    world.domainControllers["CORP"] = "\\\\DC01";
    std::uint8_t* buffer = nullptr;
    std::uint32_t read = 0;
    std::uint32_t total = 0;
    std::uint32_t resume = 0;
    char name[16];
    std::uint32_t size = static_cast<std::uint32_t>(sizeof name);

    api.GetComputerNameA(name, &size);                                // fails: no name
    api.NetWkstaGetInfo(u"A\\B|C\tD", 102, &buffer);                  // unlisted
    api.NetWkstaGetInfo(nullptr, 102, &buffer);                       // null is the empty name
    api.NetServerEnum({nullptr, 101, &buffer, kMaxPreferredLength, &read, &total, kSvTypeNt,
                      nullptr, &resume});
    api.NetGetDCName(u"", u"NO|PE", &buffer);

    // A backslash, a bar and a tab inside a text each print as a backslash and one more character,
    // so a text cannot be mistaken for a separator. The empty name leaves two spaces before 102,
    // and 4096 is the server type asked for, kSvTypeNt. No outcome is printed, though the first
    // three calls fail.
    EXPECT_EQ(transcript.lines(), (std::vector<std::string>{
                                      "getcomputername",
                                      "wkstagetinfo A\\\\B\\|C\\tD 102",
                                      "wkstagetinfo  102",
                                      "serverenum 101 4096",
                                      "getdcname NO\\|PE",
                                  }));
}

TEST_F(SimNetApiTest, GetComputerNameFollowsTheBufferSizeLikeWindows) {
    struct Case {
        std::optional<std::string> name;
        std::uint32_t bufferSize;
        int expectedResult;
        std::uint32_t expectedSize;
        std::string expectedBytes;
    };
    // The size goes in as the room in the buffer and comes back, on success, as the length without
    // the NUL. A name of 15 characters needs 16 bytes and just fits; one of 16 needs 17, so the
    // call fails and gives 17. With no name at all the size stays 16. The fifth name is seven
    // bytes in UTF-8 but six once its two-byte letter has become one.
    const Case cases[] = {
        {"ADMIN01", 16, 1, 7, "ADMIN01"},
        {"ABCDEFGHIJKLMNO", 16, 1, 15, "ABCDEFGHIJKLMNO"},  // 15 fit beside the NUL
        {"ABCDEFGHIJKLMNOP", 16, 0, 17, ""},               // size needed, NUL included
        {"", 16, 1, 0, ""},
        {"M\xC3\x9C" "LLER", 16, 1, 6, "M\xDCLLER"},       // handed out in Windows-1252
        {std::nullopt, 16, 0, 16, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("<none>"));
        world.localComputerName = c.name;
        char buffer[32];
        // Filled with x so that the check for the NUL at buffer[size] cannot pass on a zero that
        // was there before the call.
        std::memset(buffer, 'x', sizeof buffer);
        std::uint32_t size = c.bufferSize;
        EXPECT_EQ(api.GetComputerNameA(buffer, &size), c.expectedResult);
        EXPECT_EQ(size, c.expectedSize);
        if (c.expectedResult != 0) {
            EXPECT_EQ(std::string(buffer, size), c.expectedBytes);
            EXPECT_EQ(buffer[size], '\0');
        }
    }
    // The way back: the single byte becomes two bytes of UTF-8 again.
    EXPECT_EQ(api.AnsiToUtf8("M\xDCLLER"), "M\xC3\x9CLLER");
}

TEST_F(SimNetApiTest, WorkstationRecordIsOneBufferWithItsTexts) {
    SimWorkstation w;
    w.platform_id = 500;
    w.ver_major = 6;
    w.ver_minor = 1;
    w.logged_on_users = 3;
    w.computername = "VM";
    w.langroup = "WORKGROUP";
    w.lanroot = std::nullopt;
    world.workstation["VM"] = w;

    std::uint8_t* buffer = nullptr;
    ASSERT_EQ(api.NetWkstaGetInfo(u"VM", 102, &buffer), 0u);
    ASSERT_NE(buffer, nullptr);
    // The bytes are read as the Windows structure, so the record must sit at the very start of the
    // buffer and keep that layout.
    const auto* record = reinterpret_cast<const WKSTA_INFO_102*>(buffer);
    EXPECT_EQ(record->wki102_platform_id, 500u);
    EXPECT_EQ(record->wki102_ver_major, 6u);
    EXPECT_EQ(record->wki102_ver_minor, 1u);
    EXPECT_EQ(record->wki102_logged_on_users, 3u);
    EXPECT_EQ(Text(record->wki102_computername), "VM");
    EXPECT_EQ(Text(record->wki102_langroup), "WORKGROUP");
    // A missing text is a null pointer in the record, not a pointer to an empty text.
    EXPECT_EQ(record->wki102_lanroot, nullptr);
    // The texts live behind the record in the same allocation.
    EXPECT_GE(reinterpret_cast<const std::uint8_t*>(record->wki102_langroup),
              buffer + sizeof(WKSTA_INFO_102));
    EXPECT_EQ(api.buffersOutstanding(), 1u);
    // One free gives back the record and its texts together, so record and the pointers in it must
    // not be used after this.
    EXPECT_EQ(api.NetApiBufferFree(buffer), 0u);
    EXPECT_EQ(api.buffersOutstanding(), 0u);
}

TEST_F(SimNetApiTest, WorkstationFailuresGiveTheirStatusAndNoBuffer) {
    SimWorkstation failing;
    failing.status = 5;
    world.workstation["LOCKED"] = failing;
    world.workstation["OK"] = SimWorkstation{};

    struct Case {
        const char16_t* name;
        bool nullOnSuccess;
        std::uint32_t status;
    };
    const Case cases[] = {
        {u"LOCKED", false, 5},
        {u"OLDBOX", false, 53},  // not listed
        {u"ok", false, 53},      // names are looked up exactly
        {u"OK", true, 0},        // success without a buffer
    };
    for (const Case& c : cases) {
        // The world lasts through all the rounds, so the flag is set afresh for each case.
        world.nullBufferOnSuccess = c.nullOnSuccess;
        auto* buffer = reinterpret_cast<std::uint8_t*>(&world);  // must be overwritten
        EXPECT_EQ(api.NetWkstaGetInfo(c.name, 102, &buffer), c.status);
        EXPECT_EQ(buffer, nullptr);
    }
    // A null buffer given with success does not count as handed out either, so four calls leave
    // the count at zero.
    EXPECT_EQ(api.buffersHandedOut(), 0u);
}

TEST_F(SimNetApiTest, ServerEnumHandsOutRecordsWithTheirCounts) {
    SimServerRecord a;
    a.name = "ZED";
    a.comment = "Files";
    SimServerRecord b;
    b.name = std::nullopt;
    b.comment = "";
    world.servers = {a, b};
    // This status is not zero and still comes with a buffer: two records out of a stated total of
    // nine. A caller that frees only after status 0 would leak it.
    world.serversStatus = kErrorMoreData;
    world.serversTotalEntries = 9;

    std::uint8_t* buffer = nullptr;
    std::uint32_t read = 0;
    std::uint32_t total = 0;
    std::uint32_t resume = 0;
    EXPECT_EQ(api.NetServerEnum({nullptr, 101, &buffer, kMaxPreferredLength, &read, &total,
                                kSvTypeNt, nullptr, &resume}),
              kErrorMoreData);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(total, 9u);
    ASSERT_NE(buffer, nullptr);
    const auto* records = reinterpret_cast<const SERVER_INFO_101*>(buffer);
    EXPECT_EQ(Text(records[0].sv101_name), "ZED");
    EXPECT_EQ(Text(records[0].sv101_comment), "Files");
    // The test sets no type, so 0x1000 comes from the substitute itself.
    EXPECT_EQ(records[0].sv101_type, 0x1000u);
    EXPECT_EQ(records[1].sv101_name, nullptr);
    EXPECT_EQ(Text(records[1].sv101_comment), "");
    api.NetApiBufferFree(buffer);
}

TEST_F(SimNetApiTest, EmptyServerEnumHasABufferOnlyWhenAskedFor) {
    for (const bool bufferWhenEmpty : {false, true}) {
        world.serversBufferWhenEmpty = bufferWhenEmpty;
        std::uint8_t* buffer = nullptr;
        // Both counts start at 7, so the zeros checked below must have been written by the call.
        std::uint32_t read = 7;
        std::uint32_t total = 7;
        std::uint32_t resume = 0;
        EXPECT_EQ(api.NetServerEnum({nullptr, 101, &buffer, kMaxPreferredLength, &read, &total,
                                    kSvTypeNt, nullptr, &resume}),
                  6118u);  // no browse list: the default
        EXPECT_EQ(read, 0u);
        EXPECT_EQ(total, 0u);
        EXPECT_EQ(buffer != nullptr, bufferWhenEmpty);
        // In the first round buffer is null. That free must count as neither a freed buffer nor a
        // bad free, or the checks after the loop fail.
        api.NetApiBufferFree(buffer);
    }
    EXPECT_EQ(api.buffersOutstanding(), 0u);
    EXPECT_EQ(api.badFrees(), 0u);
}

TEST_F(SimNetApiTest, DomainControllerLookup) {
    world.domainControllers["CORP"] = "\\\\DC01";
    std::uint8_t* buffer = nullptr;
    ASSERT_EQ(api.NetGetDCName(u"", u"CORP", &buffer), 0u);
    EXPECT_EQ(Text(reinterpret_cast<const char16_t*>(buffer)), "\\\\DC01");
    api.NetApiBufferFree(buffer);

    // Names are matched by case, so corp is not found although CORP is. The variable still holds
    // the pointer freed above, and the failing call has to clear it.
    EXPECT_EQ(api.NetGetDCName(u"", u"corp", &buffer), 2453u);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(SimNetApiTest, BadFreesAreCountedNotFatal) {
    world.domainControllers["CORP"] = "DC01";
    std::uint8_t* buffer = nullptr;
    api.NetGetDCName(u"", u"CORP", &buffer);
    int unknown = 0;

    EXPECT_EQ(api.NetApiBufferFree(buffer), 0u);
    EXPECT_NE(api.NetApiBufferFree(buffer), 0u);   // twice
    EXPECT_NE(api.NetApiBufferFree(&unknown), 0u); // never handed out
    EXPECT_EQ(api.NetApiBufferFree(nullptr), 0u);  // nothing to free, as on Windows

    // Only the first free moves the freed count, and the two refused ones add to badFrees alone.
    // The null free changes no counter.
    EXPECT_EQ(api.buffersHandedOut(), 1u);
    EXPECT_EQ(api.buffersFreed(), 1u);
    EXPECT_EQ(api.buffersOutstanding(), 0u);
    EXPECT_EQ(api.badFrees(), 2u);
}

TEST_F(SimNetApiTest, KernelHelpers) {
    EXPECT_EQ(api.lstrlenW(nullptr), 0);
    EXPECT_EQ(api.lstrlenW(u""), 0);
    // Counting stops at the first NUL, so the XX behind it is left out.
    EXPECT_EQ(api.lstrlenW(u"DC01\0XX"), 4);

    char overlap[] = "abcdef";
    // Source and target share three bytes. Moving abcd up by one place must give aabcdf; copying
    // byte by byte from the front would overwrite the source before reading it and give aaaaaf.
    api.RtlMoveMemory(overlap + 1, overlap, 4);
    EXPECT_STREQ(overlap, "aabcdf");
    // With a length of zero neither pointer may be touched, so null is accepted for both.
    api.RtlMoveMemory(nullptr, nullptr, 0);
}

}  // namespace
}  // namespace quorvel::sim
