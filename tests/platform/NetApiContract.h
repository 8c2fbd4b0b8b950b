// What the network directory relies on from the network and kernel calls,
// run against every implementation in a network without a browse list or a
// domain controller (as under Wine): the local computer's name and
// workstation record, the failures of the server list and the domain
// controller lookup with their numbers, and the small kernel helpers.
//
// An implementation takes part through an environment class Env with
//   Env();
//   INetApi& Net();
//   std::string LocalName();   the computer's own name, as GetComputerNameA gives it
// then: INSTANTIATE_TYPED_TEST_SUITE_P(Sim, NetApiContract, SimNetApiEnv);
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/NetApi.h"
#include "platform/Text.h"

namespace quorvel::contract {

inline constexpr std::uint32_t kNerrBrowserTableIncomplete = 6118;
inline constexpr std::uint32_t kNerrDcNotFound = 2453;
inline constexpr std::uint32_t kErrorInvalidLevel = 124;

template <class Env>
class NetApiContract : public ::testing::Test {
protected:
    void SetUp() override { env_ = std::make_unique<Env>(); }

    Env& env() { return *env_; }
    INetApi& net() { return env_->Net(); }

    static std::string Text16(const char16_t* text) {
        return text == nullptr ? std::string("<null>") : Utf16ToUtf8(std::u16string_view(text));
    }

private:
    std::unique_ptr<Env> env_;
};
TYPED_TEST_SUITE_P(NetApiContract);

TYPED_TEST_P(NetApiContract, ComputerNameFitsOrTellsTheSizeNeeded) {
    const std::string local = this->env().LocalName();
    ASSERT_FALSE(local.empty());

    std::array<char, 16> buffer{};
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    ASSERT_NE(this->net().GetComputerNameA(buffer.data(), &size), 0);
    EXPECT_EQ(size, local.size()) << "the characters written, without the NUL";
    EXPECT_EQ(std::string(buffer.data()), local);

    // One character short of the NUL: a failure that tells the size needed.
    std::array<char, 16> small{};
    size = static_cast<std::uint32_t>(local.size());
    EXPECT_EQ(this->net().GetComputerNameA(small.data(), &size), 0);
    EXPECT_EQ(size, local.size() + 1);
}

TYPED_TEST_P(NetApiContract, TheLocalWorkstationAnswersLevel102ByNoNameAndByItsName) {
    const std::string local = this->env().LocalName();
    const std::u16string wideLocal = Utf8ToUtf16(local);
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), wideLocal.c_str()}) {
        SCOPED_TRACE(name == nullptr ? "no name" : local);
        std::uint8_t* buffer = nullptr;
        ASSERT_EQ(this->net().NetWkstaGetInfo(name, 102, &buffer), kNerrSuccess);
        ASSERT_NE(buffer, nullptr);
        const auto* info = reinterpret_cast<const WKSTA_INFO_102*>(buffer);
        EXPECT_EQ(info->wki102_platform_id, kPlatformIdNt);
        EXPECT_EQ(this->Text16(info->wki102_computername), local);
        EXPECT_NE(info->wki102_langroup, nullptr);
        EXPECT_GE(info->wki102_ver_major, 5u);
        EXPECT_EQ(this->net().NetApiBufferFree(buffer), kNerrSuccess);
    }
}

TYPED_TEST_P(NetApiContract, AnUnknownComputerOrLevelIsAFailureWithoutBuffer) {
    // Which number an unknown computer gives differs (Windows: 53, the path
    // not found; Wine, which answers only for itself: 124); callers rely on
    // a failure with no buffer.
    std::uint8_t* buffer = nullptr;
    EXPECT_NE(this->net().NetWkstaGetInfo(u"NO-SUCH-COMPUTER-Q7", 102, &buffer), kNerrSuccess);
    EXPECT_EQ(buffer, nullptr);

    buffer = nullptr;
    EXPECT_EQ(this->net().NetWkstaGetInfo(nullptr, 99, &buffer), kErrorInvalidLevel);
    EXPECT_EQ(buffer, nullptr);
}

TYPED_TEST_P(NetApiContract, WithoutABrowseListOrADomainControllerTheCallsFailWithTheirNumbers) {
    std::uint8_t* buffer = nullptr;
    std::uint32_t read = 99;
    std::uint32_t total = 99;
    std::uint32_t resume = 0;
    EXPECT_EQ(this->net().NetServerEnum({nullptr, 101, &buffer, kMaxPreferredLength, &read, &total, kSvTypeNt,
                                        nullptr, &resume}),
              kNerrBrowserTableIncomplete);
    EXPECT_EQ(read, 0u);
    // Whatever a failing call hands out is the caller's to free.
    if (buffer != nullptr) {
        EXPECT_EQ(this->net().NetApiBufferFree(buffer), kNerrSuccess);
    }

    buffer = nullptr;
    EXPECT_EQ(this->net().NetGetDCName(nullptr, u"WORKGROUP", &buffer), kNerrDcNotFound);
    if (buffer != nullptr) {
        EXPECT_EQ(this->net().NetApiBufferFree(buffer), kNerrSuccess);
    }

    EXPECT_EQ(this->net().NetApiBufferFree(nullptr), kNerrSuccess) << "freeing nothing is no failure";
}

TYPED_TEST_P(NetApiContract, KernelHelpersCountToTheFirstNulAndMoveOverlappingBytes) {
    EXPECT_EQ(this->net().lstrlenW(nullptr), 0);
    EXPECT_EQ(this->net().lstrlenW(u""), 0);
    EXPECT_EQ(this->net().lstrlenW(u"ADMIN01"), 7);
    const char16_t cut[] = u"AB\0CD";
    EXPECT_EQ(this->net().lstrlenW(cut), 2);
    EXPECT_EQ(this->net().lstrlenW(u"Caf\u00E9 \U0001F600"), 7) << "UTF-16 units";

    char bytes[] = "abcdefgh";
    (this->net().RtlMoveMemory)(bytes + 2, bytes, 4);
    EXPECT_STREQ(bytes, "ababcdgh");
    (this->net().RtlMoveMemory)(bytes, bytes + 3, 5);
    EXPECT_STREQ(bytes, "bcdghdgh");
    (this->net().RtlMoveMemory)(bytes, nullptr, 0);
    EXPECT_STREQ(bytes, "bcdghdgh");

    EXPECT_EQ(this->net().AnsiToUtf8("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC") << "code page 1252";
}

REGISTER_TYPED_TEST_SUITE_P(NetApiContract, ComputerNameFitsOrTellsTheSizeNeeded,
                            TheLocalWorkstationAnswersLevel102ByNoNameAndByItsName,
                            AnUnknownComputerOrLevelIsAFailureWithoutBuffer,
                            WithoutABrowseListOrADomainControllerTheCallsFailWithTheirNumbers,
                            KernelHelpersCountToTheFirstNulAndMoveOverlappingBytes);

}  // namespace quorvel::contract
