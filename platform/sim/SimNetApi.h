// The in-memory network and kernel calls: serves SimNetWorld, records
// "getcomputername", "wkstagetinfo NAME LEVEL", "serverenum LEVEL TYPE" and
// "getdcname DOMAIN", and counts the buffers it hands out and takes back.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "platform/NetApi.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {

class SimNetApi : public INetApi {
public:
    // world must outlive this object.
    explicit SimNetApi(const SimNetWorld& world, Transcript* transcript = nullptr);
    ~SimNetApi() override;

    int GetComputerNameA(char* lpBuffer, std::uint32_t* nSize) override;
    std::string AnsiToUtf8(std::string_view ansi) override;
    std::uint32_t NetWkstaGetInfo(const char16_t* servername, std::uint32_t level,
                                  std::uint8_t** bufptr) override;
    std::uint32_t NetServerEnum(const char16_t* servername, std::uint32_t level,
                                std::uint8_t** bufptr, std::uint32_t prefmaxlen,
                                std::uint32_t* entriesread, std::uint32_t* totalentries,
                                std::uint32_t servertype, const char16_t* domain,
                                std::uint32_t* resume_handle) override;
    std::uint32_t NetGetDCName(const char16_t* servername, const char16_t* domainname,
                               std::uint8_t** bufptr) override;
    std::uint32_t NetApiBufferFree(void* buffer) override;
    int lstrlenW(const char16_t* lpString) override;
    void (RtlMoveMemory)(void* destination, const void* source, std::size_t length) override;

    // Buffer accounting: every buffer handed out must be freed exactly once.
    std::size_t buffersHandedOut() const { return handedOut_; }
    std::size_t buffersFreed() const { return freed_; }
    std::size_t buffersOutstanding() const { return live_.size(); }
    // Frees of unknown or already freed buffers.
    std::size_t badFrees() const { return badFrees_; }

private:
    // A block tracked by the accounting (filled with 0xCD, as a debug heap would).
    void* Allocate(std::size_t size);
    void Record(std::string line);

    const SimNetWorld& world_;
    Transcript* transcript_;
    std::set<void*> live_;
    std::size_t handedOut_ = 0;
    std::size_t freed_ = 0;
    std::size_t badFrees_ = 0;
};

}  // namespace quorvel::sim
