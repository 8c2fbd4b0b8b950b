#include "platform/sim/SimWmi.h"

#include <cstddef>
#include <stop_token>
#include <string>
#include <utility>

#include "platform/sim/SimLinks.h"

namespace quorvel::sim {
namespace {

constexpr std::string_view kMonikerPrefix = "winMgmts:\\\\";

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
            failed_ = true;
            return nullptr;
        }
        if (next_ >= cls_.instances.size()) return nullptr;
        return std::make_unique<SimObject>(cls_.instances[next_++]);
    }
    bool Failed() const override { return failed_; }

private:
    const SimClass& cls_;
    std::size_t next_ = 0;
    bool failed_ = false;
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
        if (!WaitForAnswer(link_, stop_)) return nullptr;
        const auto it = computer_.classes.find(std::string(className));
        if (it == computer_.classes.end() || it->second.queryError) return nullptr;
        return std::make_unique<SimObjectSet>(it->second);
    }

private:
    const SimComputer& computer_;
    Transcript* transcript_;
    const SimLink* link_;
    std::stop_token stop_;
};

}  // namespace

std::unique_ptr<IWmiServices> SimWmi::ConnectByMoniker(std::string_view moniker) {
    if (transcript_ != nullptr) transcript_->Line("connect " + Transcript::Escape(moniker));
    if (moniker.substr(0, kMonikerPrefix.size()) != kMonikerPrefix) return nullptr;
    // The name is looked up literally: no trimming, no case folding.
    const std::string_view name = moniker.substr(kMonikerPrefix.size());
    const SimLink* link = FindLink(network_, name);
    if (link != nullptr && link->hang) {
        WaitUntilStopped(stop_);
        return nullptr;
    }
    if (!WaitForAnswer(link, stop_)) return nullptr;
    const auto it = world_.computers.find(std::string(name));
    if (it == world_.computers.end()) return nullptr;
    return std::make_unique<SimServices>(it->second, transcript_, link, stop_);
}

}  // namespace quorvel::sim
