// clsAPI over the real network and kernel calls. Under Wine there is no
// browse list and no domain controller; the local computer answers.
#include <windows.h>
#include <lm.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "netdir/clsAPI.h"
#include "platform/win32/Win32Platform.h"
#include "tests/netdir/ForwardingNetApi.h"

namespace quorvel {
namespace {

// Counts the buffers the real calls hand out and those given back, and keeps
// the last status of each call for the log.
class CountingNetApi : public nettest::ForwardingNetApi {
public:
    using ForwardingNetApi::ForwardingNetApi;

    // Took runs whatever the status is, so a buffer that came back together with an error still
    // counts as one the caller must give back.
    std::uint32_t NetWkstaGetInfo(const char16_t* name, std::uint32_t level,
                                  std::uint8_t** bufptr) override {
        wkstaStatus = inner_.NetWkstaGetInfo(name, level, bufptr);
        Took(*bufptr);
        return wkstaStatus;
    }
    // The count is read through the argument struct once the real call has returned, so a test can
    // check it although GetServers does not report it.
    std::uint32_t NetServerEnum(const NetServerEnumArgs& call) override {
        enumStatus = inner_.NetServerEnum(call);
        enumRead = *call.entriesread;
        Took(*call.bufptr);
        return enumStatus;
    }
    std::uint32_t NetGetDCName(const char16_t* servername, const char16_t* domainname,
                               std::uint8_t** bufptr) override {
        dcStatus = inner_.NetGetDCName(servername, domainname, bufptr);
        Took(*bufptr);
        return dcStatus;
    }
    std::uint32_t NetApiBufferFree(void* buffer) override {
        // erase returns 0 for a pointer that was never handed out, for one already given back and
        // for null, since Took never inserts null.
        if (live.erase(buffer) == 0) {
            ++badFrees;  // never passed on: the real heap would not survive it
            return ERROR_INVALID_PARAMETER;
        }
        ++freed;
        return inner_.NetApiBufferFree(buffer);
    }

    std::set<void*> live;
    int handedOut = 0;
    int freed = 0;
    int badFrees = 0;
    // All bits set means the call has not been made yet; 0 would look like success.
    std::uint32_t wkstaStatus = 0xFFFFFFFFu;
    std::uint32_t enumStatus = 0xFFFFFFFFu;
    std::uint32_t enumRead = 0xFFFFFFFFu;
    std::uint32_t dcStatus = 0xFFFFFFFFu;

private:
    void Took(std::uint8_t* buffer) {
        if (buffer == nullptr) return;
        live.insert(buffer);
        // A counter is kept beside the set because the heap may hand out the same address again
        // after a free, and live shrinks with each good free.
        ++handedOut;
    }
};

// What Wine's hostname.exe prints in this prefix, without the line end.
std::string WineHostname() {
    // A line longer than the chunk arrives in pieces, which the loop joins, so 256 does not limit
    // the name.
    FILE* pipe = _popen("hostname", "r");
    if (pipe == nullptr) return {};
    std::string out;
    char chunk[256];
    while (std::fgets(chunk, static_cast<int>(sizeof chunk), pipe) != nullptr) out += chunk;
    _pclose(pipe);
    // The empty test comes first because back() must not be called on an empty string. "PC1\r\n"
    // becomes "PC1".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// The local record's langroup, read straight from netapi32.
std::string RawLangroup() {
    // This goes around CountingNetApi, so its buffer is not in handedOut and has to be freed here.
    LPBYTE buffer = nullptr;
    if (::NetWkstaGetInfo(nullptr, 102, &buffer) != NERR_Success || buffer == nullptr) return {};
    const auto* record = reinterpret_cast<const ::WKSTA_INFO_102*>(buffer);
    std::string out;
    if (record->wki102_langroup != nullptr) {
        // With length -1 the count includes the terminating zero: a text of three ASCII letters
        // gives 4, the string is sized to 4, filled, then cut to 3. An empty text gives 1 and a
        // failed conversion 0; both leave the result empty.
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, record->wki102_langroup, -1, nullptr,
                                                0, nullptr, nullptr);
        if (bytes > 1) {
            out.resize(static_cast<std::size_t>(bytes));
            ::WideCharToMultiByte(CP_UTF8, 0, record->wki102_langroup, -1, out.data(), bytes,
                                  nullptr, nullptr);
            out.resize(static_cast<std::size_t>(bytes - 1));
        }
    }
    ::NetApiBufferFree(buffer);
    return out;
}

class WineNetDirTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs after each test body, so every test also checks that each counted buffer went back
        // exactly once, even when an ASSERT ended the body early.
        EXPECT_EQ(counting.freed, counting.handedOut);
        EXPECT_TRUE(counting.live.empty());
        EXPECT_EQ(counting.badFrees, 0);
    }

    // The order of these three members matters: each is built from the one before, and they are
    // destroyed in reverse, so net goes first and the real calls last.
    std::unique_ptr<INetApi> real = win32::CreateNetApi();
    CountingNetApi counting{*real};
    clsAPI net{counting};
};

TEST_F(WineNetDirTest, LocalMachineNameIsTheNameWineReports) {
    const std::string hostname = WineHostname();
    const std::string name = net.GetLocalMachineName();
    std::cout << "GetLocalMachineName: '" << name << "', hostname: '" << hostname << "'\n";
    // Without this, a failed pipe and a failed name lookup would both give an empty string and
    // compare as equal.
    ASSERT_FALSE(hostname.empty());
    EXPECT_EQ(name, hostname);
}

TEST_F(WineNetDirTest, LocalWorkstationByTheEmptyNameAndByItsName) {
    const std::string localName = net.GetLocalMachineName();
    ASSERT_FALSE(localName.empty());
    const std::string workgroup = RawLangroup();
    ASSERT_FALSE(workgroup.empty());

    // Both ways of naming the local computer must lead to the same record, so the same
    // expectations run twice.
    for (const std::string& name : {std::string(), localName}) {
        SCOPED_TRACE("name '" + name + "'");
        const auto info = net.GetWorkstationInfo(name);
        std::cout << "NetWkstaGetInfo('" << name << "', 102): " << counting.wkstaStatus << "\n";
        // ASSERT rather than EXPECT, because the lines below dereference info.
        ASSERT_TRUE(info.has_value());
        std::cout << "  platform " << info->platformId << " (" << info->platformText << "), version "
                  << info->verMajor << "." << info->verMinor << ", users " << info->loggedOnUsers
                  << ", langroup '" << info->langroup << "'\n";
        EXPECT_EQ(info->platformId, 500);
        EXPECT_EQ(info->platformText, "NT Platform");
        EXPECT_GE(info->verMajor, 5);
        EXPECT_EQ(info->langroup, workgroup);
    }
    // One buffer for each pass of the loop. RawLangroup calls netapi32 directly and adds nothing
    // here.
    EXPECT_EQ(counting.handedOut, 2);
}

TEST_F(WineNetDirTest, AComputerThatIsNotThereIsAbsent) {
    EXPECT_FALSE(net.GetWorkstationInfo("QUORVEL-NO-SUCH").has_value());
    std::cout << "NetWkstaGetInfo('QUORVEL-NO-SUCH', 102): " << counting.wkstaStatus << "\n";
    EXPECT_NE(counting.wkstaStatus, 0u);
}

TEST_F(WineNetDirTest, NoBrowseListGivesNoServers) {
    EXPECT_FALSE(net.GetServers().has_value());
    std::cout << "NetServerEnum(101, SV_TYPE_NT): " << counting.enumStatus << ", entries read "
              << counting.enumRead << "\n";
    EXPECT_EQ(counting.enumStatus, 6118u);  // ERROR_NO_BROWSER_SERVERS_FOUND
    // The field starts at 0xFFFFFFFF, so 0 also shows that the call was made and its count
    // written.
    EXPECT_EQ(counting.enumRead, 0u);
}

TEST_F(WineNetDirTest, TheWorkgroupHasNoDomainController) {
    const std::string workgroup = RawLangroup();
    for (const std::string& domain : {workgroup, std::string("WORKGROUP"), std::string()}) {
        SCOPED_TRACE("domain '" + domain + "'");
        // An empty string is GetDC's answer for no controller; the status below tells this
        // expected case from other failures.
        EXPECT_EQ(net.GetDC(domain), "");
        std::cout << "NetGetDCName('', '" << domain << "'): " << counting.dcStatus << "\n";
        EXPECT_EQ(counting.dcStatus, 2453u);  // NERR_DCNotFound
    }
}

}  // namespace
}  // namespace quorvel
