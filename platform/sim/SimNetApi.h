// The in-memory network and kernel calls: serves SimNetWorld, records
// "getcomputername", "wkstagetinfo NAME LEVEL", "serverenum LEVEL TYPE" and
// "getdcname DOMAIN", and counts the buffers it hands out and takes back.
// NetWkstaGetInfo of a computer crosses the network: it waits as that
// computer's link says. Safe to use from several threads at once.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/NetApi.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {

class SimNetApi : public INetApi {
public:
    // world and network must outlive this object. network: how each computer
    // answers (nullptr: all at once); stop ends the waits it causes, the call
    // then failing.
    explicit SimNetApi(const SimNetWorld& world, Transcript* transcript = nullptr,
                       const SimNetwork* network = nullptr, std::stop_token stop = {});
    ~SimNetApi() override;

    int GetComputerNameA(char* lpBuffer, std::uint32_t* nSize) override;
    std::string AnsiToUtf8(std::string_view ansi) override;
    std::uint32_t NetWkstaGetInfo(const char16_t* servername, std::uint32_t level,
                                  std::uint8_t** bufptr) override;
    std::uint32_t NetServerEnum(const NetServerEnumArgs& call) override;
    std::uint32_t NetGetDCName(const char16_t* servername, const char16_t* domainname,
                               std::uint8_t** bufptr) override;
    std::uint32_t NetApiBufferFree(void* buffer) override;
    int lstrlenW(const char16_t* lpString) override;
    void (RtlMoveMemory)(void* destination, const void* source, std::size_t length) override;

    // Buffer accounting: every buffer handed out must be freed exactly once.
    std::size_t buffersHandedOut() const;
    std::size_t buffersFreed() const;
    std::size_t buffersOutstanding() const;
    // Frees of unknown or already freed buffers.
    std::size_t badFrees() const;

private:
    // A block tracked by the accounting (filled with 0xCD, as a debug heap would).
    void* Allocate(std::size_t size);
    void Record(std::string line);

    const SimNetWorld& world_;
    Transcript* transcript_;
    const SimNetwork* network_;
    std::stop_token stop_;
    mutable std::mutex accounting_;  // guards what follows
    std::set<void*> live_;
    std::size_t handedOut_ = 0;
    std::size_t freed_ = 0;
    std::size_t badFrees_ = 0;
};

}  // namespace quorvel::sim
