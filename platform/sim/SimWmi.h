// The in-memory WMI scripting provider: serves SimWmiWorld, and records
// "connect MONIKER" and "instancesof CLASS FLAGS" in the transcript. The
// connect and each InstancesOf cross the network: they wait as the
// computer's link says. Every failure carries its HRESULT and the
// substitute's text for it (SimWmiFailure).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>

#include "platform/Account.h"
#include "platform/Wmi.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {

// The HRESULTs the substitute fails with.
inline constexpr std::uint32_t kSimRpcUnavailable = 0x800706BA;  // a computer not in the world
inline constexpr std::uint32_t kSimAccessDenied = 0x80070005;    // the wrong account, or none
inline constexpr std::uint32_t kSimGenericFailure = 0x80041001;  // an enumeration broken by breakAfter
inline constexpr std::uint32_t kSimInvalidClass = 0x80041010;    // a class not listed, or a query error
inline constexpr std::uint32_t kSimCallCancelled = 0x80041032;   // a wait ended by the stop request
inline constexpr std::uint32_t kSimBadMoniker = 0x800401E4;      // MK_E_SYNTAX: not "winMgmts:\\NAME"

// The failure with the substitute's message text for hresult (empty when
// it has none).
WmiFailure SimWmiFailure(std::uint32_t hresult);

// Safe to use from several threads at once (the world is only read); its
// LastFailure is then that of whichever connect ended last.
class SimWmi : public IWmiScripting {
public:
    // world and network must outlive this object and every object it hands
    // out. network: how each computer answers (nullptr: all at once); stop
    // ends the waits it causes, the call then failing.
    explicit SimWmi(const SimWmiWorld& world, Transcript* transcript = nullptr,
                    const SimNetwork* network = nullptr, std::stop_token stop = {})
        : world_(world), transcript_(transcript), network_(network), stop_(std::move(stop)) {}

    // The account the following connects carry (nullptr: none). account
    // and its password must outlive those connects.
    void SetAccount(const Account* account) { account_ = account; }

    std::unique_ptr<IWmiServices> ConnectByMoniker(std::string_view moniker) override;
    std::optional<WmiFailure> LastFailure() const override;

private:
    std::optional<std::uint32_t> Connect(std::string_view moniker, const SimComputer*& computer,
                                         const SimLink*& link) const;

    const SimWmiWorld& world_;
    Transcript* transcript_;
    const SimNetwork* network_;
    std::stop_token stop_;
    const Account* account_ = nullptr;
    mutable std::mutex failureLock_;
    std::optional<WmiFailure> lastFailure_;
};

}  // namespace quorvel::sim
