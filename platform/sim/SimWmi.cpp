/*
 * Answers WMI connects and class queries from an in-memory world. A successful ConnectByMoniker
 * gives a services object, whose InstancesOf gives an enumerator of instances, and from there the
 * caller walks down to property sets and single properties. The wrappers hold references into the
 * world rather than copies, so the world has to stay alive and unchanged while one of them is in
 * use. A failed connect, query or enumeration comes back as null, with the HRESULT and text kept
 * for the caller to fetch from the object that failed.
 */
#include "platform/sim/SimWmi.h"

#include <array>
#include <cstddef>
#include <stop_token>
#include <string>
#include <utility>

#include "platform/sim/SimLinks.h"

namespace quorvel::sim {
namespace {

constexpr std::string_view kMonikerPrefix = "winMgmts:\\\\";

struct MessageText {
    std::uint32_t hresult;
    std::string_view text;
};

// The texts the substitute gives; any other HRESULT has none.
constexpr std::array<MessageText, 7> kMessageTexts = {{
    {0x800706BA, "The RPC server is unavailable."},
    {0x800706BE, "The remote procedure call failed."},
    {0x80070005, "Access is denied."},
    {0x80041001, "Generic failure"},
    {0x80041003, "Access denied"},
    {0x80041010, "Invalid class"},
    {0x80041032, "Call cancelled"},
}};

class SimProp final : public IWmiProperty {
public:
    explicit SimProp(const SimProperty& p) : p_(p) {}
    std::optional<std::string> Name() override { return p_.name; }
    std::optional<PropertyValue> Value() override { return p_.value; }

private:
    const SimProperty& p_;
};

class SimPropSet final : public IWmiPropertySet {
public:
    explicit SimPropSet(const SimInstance& instance) : instance_(instance) {}
    std::unique_ptr<IWmiProperty> Next() override {
        if (next_ >= instance_.size()) return nullptr;
        return std::make_unique<SimProp>(instance_[next_++]);
    }

private:
    const SimInstance& instance_;
    std::size_t next_ = 0;
};

class SimObject final : public IWmiObject {
public:
    explicit SimObject(const SimInstance& instance) : instance_(instance) {}
    // Each call gives a new set with its own cursor, so walking the properties again starts at the
    // first one.
    std::unique_ptr<IWmiPropertySet> Properties_() override { return std::make_unique<SimPropSet>(instance_); }

private:
    const SimInstance& instance_;
};

class SimObjectSet final : public IWmiObjectSet {
public:
    explicit SimObjectSet(const SimClass& cls) : cls_(cls) {}
    std::unique_ptr<IWmiObject> Next() override {
        // breakAfter: the enumeration fails once that many instances were handed out.
        if (cls_.breakAfter && next_ >= *cls_.breakAfter) {
            failure_ = SimWmiFailure(kSimGenericFailure);
            return nullptr;
        }
        // The breakAfter test comes first, so it also wins at the end of the list: with 2
        // instances and breakAfter 2 the third Next fails, while with breakAfter 3 it is an
        // ordinary end.
        if (next_ >= cls_.instances.size()) return nullptr;
        return std::make_unique<SimObject>(cls_.instances[next_++]);
    }
    // A null from Next means either the end or a break; only this tells the two apart.
    std::optional<WmiFailure> Failure() const override { return failure_; }

private:
    const SimClass& cls_;
    std::size_t next_ = 0;
    std::optional<WmiFailure> failure_;
};

class SimServices final : public IWmiServices {
public:
    SimServices(const SimComputer& computer, Transcript* transcript, const SimLink* link, std::stop_token stop)
        : computer_(computer), transcript_(transcript), link_(link), stop_(std::move(stop)) {}

    std::unique_ptr<IWmiObjectSet> InstancesOf(std::string_view className, long flags) override {
        if (transcript_ != nullptr) {
            transcript_->Line("instancesof " + Transcript::Escape(className) + " " +
                              Transcript::Number(static_cast<double>(flags)));
        }
        // Drops an earlier failure, so that after a success LastFailure reports none.
        lastFailure_.reset();
        // The wait precedes the lookup, so a class that is not listed also takes the link's
        // latency to fail.
        if (!WaitForAnswer(link_, stop_)) return Fail(kSimCallCancelled);
        const auto it = computer_.classes.find(std::string(className));
        if (it == computer_.classes.end()) return Fail(kSimInvalidClass);
        if (it->second.queryError) return Fail(it->second.queryHresult.value_or(kSimInvalidClass));
        return std::make_unique<SimObjectSet>(it->second);
    }

    std::optional<WmiFailure> LastFailure() const override { return lastFailure_; }

private:
    std::nullptr_t Fail(std::uint32_t hresult) {
        lastFailure_ = SimWmiFailure(hresult);
        return nullptr;
    }

    const SimComputer& computer_;
    Transcript* transcript_;
    const SimLink* link_;
    std::stop_token stop_;
    std::optional<WmiFailure> lastFailure_;
};

}  // namespace

WmiFailure SimWmiFailure(std::uint32_t hresult) {
    for (const MessageText& m : kMessageTexts) {
        if (m.hresult == hresult) return WmiFailure{hresult, std::string(m.text)};
    }
    // kSimBadMoniker is not in the table, so it comes out with an empty text.
    return WmiFailure{hresult, {}};
}

// The HRESULT the connect fails with, or nullopt with computer and link set.
std::optional<std::uint32_t> SimWmi::Connect(std::string_view moniker, const SimComputer*& computer,
                                             const SimLink*& link) const {
    // substr clamps the count, so a moniker shorter than the prefix just compares unequal.
    if (moniker.substr(0, kMonikerPrefix.size()) != kMonikerPrefix) return kSimBadMoniker;
    // The name is looked up literally: no trimming, no case folding.
    const std::string_view name = moniker.substr(kMonikerPrefix.size());
    link = FindLink(network_, name);
    // The hang takes precedence, so latencyMs has no effect on the connect of a hanging link.
    if (link != nullptr && link->hang) {
        WaitUntilStopped(stop_);
        return kSimCallCancelled;
    }
    if (!WaitForAnswer(link, stop_)) return kSimCallCancelled;
    const auto it = world_.computers.find(std::string(name));
    if (it == world_.computers.end()) return kSimRpcUnavailable;
    // Comes before the credentials, so a computer that has a connectError reports it even to a
    // wrong account.
    if (it->second.connectError) return *it->second.connectError;
    // Accounts and passwords compared exactly, as the world gives them.
    const auto credentials = world_.credentials.find(std::string(name));
    if (credentials != world_.credentials.end()) {
        // The null checks have to come first, as the later terms dereference both pointers; no
        // account, or one without a password, is a mismatch.
        const bool match = account_ != nullptr && account_->password != nullptr &&
                           account_->user == credentials->second.user &&
                           account_->password->View() == credentials->second.password;
        if (!match) return kSimAccessDenied;
    }
    computer = &it->second;
    return std::nullopt;
}

std::unique_ptr<IWmiServices> SimWmi::ConnectByMoniker(std::string_view moniker) {
    if (transcript_ != nullptr) transcript_->Line("connect " + Transcript::Escape(moniker));
    const SimComputer* computer = nullptr;
    const SimLink* link = nullptr;
    const std::optional<std::uint32_t> failed = Connect(moniker, computer, link);
    {
        // The lock covers only the store, so a connect that waits on a slow link does not hold up
        // others.
        const std::lock_guard lock(failureLock_);
        lastFailure_ = failed ? std::optional<WmiFailure>(SimWmiFailure(*failed)) : std::nullopt;
    }
    if (failed) return nullptr;
    return std::make_unique<SimServices>(*computer, transcript_, link, stop_);
}

std::optional<WmiFailure> SimWmi::LastFailure() const {
    const std::lock_guard lock(failureLock_);
    return lastFailure_;
}

}  // namespace quorvel::sim
