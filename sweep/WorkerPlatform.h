// What a sweep's worker thread inventories through: platform objects of its
// own, made on that thread (the real platform initialises COM there), and a
// deadline for the computer it is on.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

#include "platform/Account.h"
#include "platform/NetApi.h"
#include "platform/Wmi.h"

namespace quorvel::sweep {

using Clock = std::chrono::steady_clock;

class IWorkerPlatform {
public:
    virtual ~IWorkerPlatform() = default;
    virtual INetApi& Net() = 0;
    virtual IWmiScripting& Wmi() = 0;
    // The current computer's calls give up waiting at this moment.
    virtual void SetDeadline(Clock::time_point deadline) = 0;
    // Whose rights the current computer's WMI connection carries; nullptr:
    // those of the user running the program (always so for the local
    // computer). Set before the computer's first call; account must outlive
    // the computer's calls.
    virtual void SetAccount(const Account* account) = 0;
};

class IPlatformFactory {
public:
    virtual ~IPlatformFactory() = default;
    // Called on the thread that alone uses the objects, which it destroys
    // before it ends. stop is requested when the worker is abandoned.
    virtual std::unique_ptr<IWorkerPlatform> ForWorker(std::stop_token stop) = 0;
};

}  // namespace quorvel::sweep
