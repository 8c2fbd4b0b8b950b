/*
 * Wraps a worker's platform so that another thread can read the last step the worker began.
 * WatchSteps builds a StepPlatform whose network and WMI wrappers forward their calls; a
 * connection comes back wrapped, and so does each object set made from it, so that enumeration is
 * watched too. One StepSlot is shared by reference through the whole chain. It is set before the
 * call, since a call that hangs cannot report itself, and it is not cleared afterwards, so it may
 * name a step that has already finished.
 */
#include "sweep/Steps.h"

#include <utility>

namespace quorvel::sweep {

void StepSlot::Set(std::string_view step) {
    const std::lock_guard lock(mutex_);
    // Most calls repeat the step (every instance of a class): no new text.
    if (step_ != step) step_.assign(step);
}

// Returns a copy made under the lock, as the worker may change the text right after.
std::string StepSlot::Get() const {
    const std::lock_guard lock(mutex_);
    return step_;
}

namespace {

class StepObjects final : public IWmiObjectSet {
public:
    StepObjects(std::unique_ptr<IWmiObjectSet> inner, std::string className, StepSlot& slot)
        : inner_(std::move(inner)), className_(std::move(className)), slot_(slot) {}
    std::unique_ptr<IWmiObject> Next() override {
        // An enumeration fetches its instances as it goes: each may wait.
        slot_.Set(className_);
        return inner_->Next();
    }
    std::optional<WmiFailure> Failure() const override { return inner_->Failure(); }

private:
    std::unique_ptr<IWmiObjectSet> inner_;
    // A copy of its own, because the set can outlive the text that the caller's string_view
    // pointed to.
    const std::string className_;
    StepSlot& slot_;
};

class StepServices final : public IWmiServices {
public:
    StepServices(std::unique_ptr<IWmiServices> inner, StepSlot& slot) : inner_(std::move(inner)), slot_(slot) {}
    std::unique_ptr<IWmiObjectSet> InstancesOf(std::string_view className, long flags) override {
        slot_.Set(className);
        std::unique_ptr<IWmiObjectSet> objects = inner_->InstancesOf(className, flags);
        // Null is passed on unwrapped: a wrapper around it would look like success to the caller.
        if (!objects) return nullptr;
        return std::make_unique<StepObjects>(std::move(objects), std::string(className), slot_);
    }
    std::optional<WmiFailure> LastFailure() const override { return inner_->LastFailure(); }

private:
    std::unique_ptr<IWmiServices> inner_;
    StepSlot& slot_;
};

// Asks the platform for its scripting object at each connect: the real one
// makes a fresh one per computer (SetDeadline).
class StepWmi final : public IWmiScripting {
public:
    StepWmi(IWorkerPlatform& platform, StepSlot& slot) : platform_(platform), slot_(slot) {}
    std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view moniker) override {
        slot_.Set(kStepConnect);
        std::unique_ptr<IWmiServices> services = platform_.Wmi().ConnectByMoniker(moniker);
        if (!services) return nullptr;
        return std::make_unique<StepServices>(std::move(services), slot_);
    }
    // Wmi() is asked again here, so it must still give the object that ConnectByMoniker used, or
    // the failure is lost.
    std::optional<WmiFailure> LastFailure() const override { return platform_.Wmi().LastFailure(); }

private:
    IWorkerPlatform& platform_;
    StepSlot& slot_;
};

// Only NetWkstaGetInfo sets the step; the other calls are forwarded and leave the slot as it was.
class StepNet final : public INetApi {
public:
    StepNet(IWorkerPlatform& platform, StepSlot& slot) : platform_(platform), slot_(slot) {}
    int GetComputerNameA(char* lpBuffer, std::uint32_t* nSize) override {
        return platform_.Net().GetComputerNameA(lpBuffer, nSize);
    }
    std::string AnsiToUtf8(std::string_view ansi) override { return platform_.Net().AnsiToUtf8(ansi); }
    std::uint32_t NetWkstaGetInfo(const char16_t* servername, std::uint32_t level, std::uint8_t** bufptr) override {
        slot_.Set(kStepWorkstation);
        return platform_.Net().NetWkstaGetInfo(servername, level, bufptr);
    }
    std::uint32_t NetServerEnum(const NetServerEnumArgs& call) override { return platform_.Net().NetServerEnum(call); }
    std::uint32_t NetGetDCName(const char16_t* servername, const char16_t* domainname,
                               std::uint8_t** bufptr) override {
        return platform_.Net().NetGetDCName(servername, domainname, bufptr);
    }
    std::uint32_t NetApiBufferFree(void* buffer) override { return platform_.Net().NetApiBufferFree(buffer); }
    int lstrlenW(const char16_t* lpString) override { return platform_.Net().lstrlenW(lpString); }
    // The parentheses keep the Windows headers' function-like macro RtlMoveMemory from expanding,
    // both here and in the call.
    void (RtlMoveMemory)(void* destination, const void* source, std::size_t length) override {
        (platform_.Net().RtlMoveMemory)(destination, source, length);
    }

private:
    IWorkerPlatform& platform_;
    StepSlot& slot_;
};

// The two wrappers are members, so the references that Net() and Wmi() return hold only as long as
// this object lives.
class StepPlatform final : public IWorkerPlatform {
public:
    StepPlatform(IWorkerPlatform& inner, StepSlot& slot) : inner_(inner), net_(inner, slot), wmi_(inner, slot) {}
    INetApi& Net() override { return net_; }
    IWmiScripting& Wmi() override { return wmi_; }
    void SetDeadline(Clock::time_point deadline) override { inner_.SetDeadline(deadline); }
    void SetAccount(const Account* account) override { inner_.SetAccount(account); }

private:
    IWorkerPlatform& inner_;
    StepNet net_;
    StepWmi wmi_;
};

}  // namespace

// `inner` is borrowed like the slot and must outlive the result. Connections and object sets made
// through the result refer to the slot as well.
std::unique_ptr<IWorkerPlatform> WatchSteps(IWorkerPlatform& inner, StepSlot& slot) {
    return std::make_unique<StepPlatform>(inner, slot);
}

}  // namespace quorvel::sweep
