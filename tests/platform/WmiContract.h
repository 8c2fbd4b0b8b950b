// What the inventory relies on from the WMI scripting interface, run against
// every implementation: a connect answers for a reachable computer and fails
// for an unknown one; a class's instances and each instance's properties are
// walked once in a stable order, names exact; a missing class gives no
// instance, an empty class an empty set that did not fail.
//
// An implementation takes part through an environment class Env with
//   Env();
//   bool Ready() const;          false: WMI cannot be used here
//   IWmiScripting& Wmi();
//   std::string Reachable();     a computer whose WMI answers
//   std::string EmptyClass();    a class it has without instances
// then: INSTANTIATE_TYPED_TEST_SUITE_P(Sim, WmiContract, SimWmiEnv);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Wmi.h"

namespace quorvel::contract {

inline constexpr long kContractFlags = kWbemFlagReturnImmediately;

struct ReadProperty {
    std::optional<std::string> name;
    std::optional<PropertyValue> value;
};
using ReadInstance = std::vector<ReadProperty>;

// Every instance with every property, as a section reads them; nullopt when
// the query fails.
inline std::optional<std::vector<ReadInstance>> ReadClass(IWmiServices& services, const char* className) {
    auto set = services.InstancesOf(className, kContractFlags);
    if (!set) return std::nullopt;
    std::vector<ReadInstance> instances;
    while (auto object = set->Next()) {
        ReadInstance instance;
        if (auto properties = object->Properties_()) {
            while (auto property = properties->Next()) instance.push_back({property->Name(), property->Value()});
        }
        instances.push_back(std::move(instance));
    }
    EXPECT_FALSE(set->Failed()) << className << ": the enumeration broke off";
    EXPECT_EQ(set->Next(), nullptr) << className << ": a walked set stays at its end";
    return instances;
}

// A failure as the problems text shows it: a failure HRESULT (severity
// bit set), its text trimmed, on one line (empty when there is none).
inline void ExpectShowable(const std::optional<WmiFailure>& failure, const std::string& what) {
    ASSERT_TRUE(failure.has_value()) << what << ": no reason given";
    EXPECT_NE(failure->hresult & 0x80000000u, 0u) << what << ": " << std::hex << failure->hresult;
    const std::string& text = failure->text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << what << ": [" << text << "]";
    if (!text.empty()) {
        EXPECT_NE(text.front(), ' ') << what << ": [" << text << "]";
        EXPECT_NE(text.back(), ' ') << what << ": [" << text << "]";
    }
}

inline const ReadProperty* Find(const ReadInstance& instance, const std::string& name) {
    for (const ReadProperty& p : instance) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

template <class Env>
class WmiContract : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<Env>();
        if (!env_->Ready()) GTEST_SKIP() << "WMI cannot be used here";
    }

    Env& env() { return *env_; }
    std::unique_ptr<IWmiServices> Connect(const std::string& computer) {
        return env_->Wmi().ConnectByMoniker("winMgmts:\\\\" + computer);
    }
    std::unique_ptr<IWmiServices> ConnectReachable() {
        auto services = Connect(env_->Reachable());
        EXPECT_NE(services, nullptr) << env_->Reachable() << " does not answer";
        return services;
    }

private:
    std::unique_ptr<Env> env_;
};
TYPED_TEST_SUITE_P(WmiContract);

TYPED_TEST_P(WmiContract, OnlyAReachableComputerAnswersTheConnect) {
    EXPECT_NE(this->ConnectReachable(), nullptr);
    EXPECT_EQ(this->Connect("NO-SUCH-COMPUTER-Q7"), nullptr);
}

TYPED_TEST_P(WmiContract, AFailedConnectSaysWhyAndTheNextThatWorksForgetsIt) {
    IWmiScripting& wmi = this->env().Wmi();
    ASSERT_EQ(this->Connect("NO-SUCH-COMPUTER-Q7"), nullptr);
    ExpectShowable(wmi.LastFailure(), "an unknown computer");
    // Not a moniker of a computer at all.
    ASSERT_EQ(wmi.ConnectByMoniker("winMgmts:"), nullptr);
    ExpectShowable(wmi.LastFailure(), "a moniker without a computer");

    ASSERT_NE(this->ConnectReachable(), nullptr);
    EXPECT_EQ(wmi.LastFailure(), std::nullopt);
}

TYPED_TEST_P(WmiContract, OperatingSystemIsOneInstanceWithTheNamesTheClassDefines) {
    auto services = this->ConnectReachable();
    ASSERT_NE(services, nullptr);
    const auto instances = ReadClass(*services, "Win32_OperatingSystem");
    ASSERT_TRUE(instances.has_value());
    ASSERT_EQ(instances->size(), 1u);
    const ReadInstance& os = instances->front();

    std::set<std::string> names;
    for (const ReadProperty& p : os) {
        ASSERT_TRUE(p.name.has_value());
        EXPECT_FALSE(p.name->empty());
        EXPECT_TRUE(names.insert(*p.name).second) << *p.name << " comes twice";
    }
    for (const char* name : {"Caption", "Version", "CodeSet", "FreePhysicalMemory"}) {
        EXPECT_EQ(names.count(name), 1u) << name;
    }
    EXPECT_EQ(names.count("caption"), 0u) << "names keep the class's case";

    const ReadProperty* caption = Find(os, "Caption");
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(caption->value.has_value());
    ASSERT_EQ(caption->value->kind(), PropertyValue::Kind::Text);
    EXPECT_FALSE(caption->value->text().empty());

    // A large count comes as an integer or as decimal text.
    const ReadProperty* freeMemory = Find(os, "FreePhysicalMemory");
    ASSERT_NE(freeMemory, nullptr);
    ASSERT_TRUE(freeMemory->value.has_value());
    if (freeMemory->value->kind() == PropertyValue::Kind::Text) {
        const std::string& digits = freeMemory->value->text();
        EXPECT_FALSE(digits.empty());
        EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) << digits;
    } else {
        EXPECT_EQ(freeMemory->value->kind(), PropertyValue::Kind::Integer);
    }
}

TYPED_TEST_P(WmiContract, EveryQueryWalksInstancesAndPropertiesInTheSameOrder) {
    std::vector<std::vector<std::string>> first;
    for (int round = 0; round < 2; ++round) {
        auto services = this->ConnectReachable();
        ASSERT_NE(services, nullptr);
        const auto disks = ReadClass(*services, "Win32_LogicalDisk");
        ASSERT_TRUE(disks.has_value());
        ASSERT_FALSE(disks->empty());
        std::vector<std::vector<std::string>> order;
        for (const ReadInstance& disk : *disks) {
            std::vector<std::string> names;
            for (const ReadProperty& p : disk) names.push_back(p.name.value_or("<unreadable>"));
            const ReadProperty* name = Find(disk, "Name");
            ASSERT_NE(name, nullptr);
            ASSERT_TRUE(name->value.has_value());
            names.push_back(name->value->kind() == PropertyValue::Kind::Text ? name->value->text() : "<not text>");
            order.push_back(std::move(names));
        }
        if (round == 0) {
            first = std::move(order);
        } else {
            EXPECT_EQ(order, first);
        }
    }
}

TYPED_TEST_P(WmiContract, AMissingClassGivesNoInstanceAndAnEmptyClassAnEmptySet) {
    auto services = this->ConnectReachable();
    ASSERT_NE(services, nullptr);
    // The query fails at once, or (returning immediately) its enumeration
    // gives nothing: Wine's ends as an empty class's does, Windows reports
    // the invalid class. Callers take both alike: no instance.
    if (auto missing = services->InstancesOf("Win32_NoSuchClassQ7", kContractFlags)) {
        EXPECT_EQ(missing->Next(), nullptr);
        if (missing->Failed()) ExpectShowable(missing->Failure(), "a missing class's enumeration");
    } else {
        ExpectShowable(services->LastFailure(), "a missing class's query");
    }

    const std::string empty = this->env().EmptyClass();
    const auto read = ReadClass(*services, empty.c_str());
    ASSERT_TRUE(read.has_value()) << empty << " is there";
    EXPECT_EQ(services->LastFailure(), std::nullopt) << "a query that worked leaves no failure behind";
    EXPECT_TRUE(read->empty()) << empty << " has no instances here";
    // The query that failed leaves the connection usable.
    EXPECT_NE(services->InstancesOf("Win32_OperatingSystem", kContractFlags), nullptr);
}

REGISTER_TYPED_TEST_SUITE_P(WmiContract, OnlyAReachableComputerAnswersTheConnect,
                            AFailedConnectSaysWhyAndTheNextThatWorksForgetsIt,
                            OperatingSystemIsOneInstanceWithTheNamesTheClassDefines,
                            EveryQueryWalksInstancesAndPropertiesInTheSameOrder,
                            AMissingClassGivesNoInstanceAndAnEmptyClassAnEmptySet);

}  // namespace quorvel::contract
