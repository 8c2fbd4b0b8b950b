// An INetApi that passes every call on to another one; a test overrides the
// one call it wants to bend into an odd platform answer.
#pragma once

#include "platform/NetApi.h"

namespace quorvel::nettest {

// Hands each platform call unchanged to another INetApi, so a derived class replaces one answer
// and keeps the rest, including the buffer accounting of the object behind it. The wrapped object
// is held by reference and must outlive this one; derived classes reach it through inner_ to run
// the real call before altering its result.
class ForwardingNetApi : public INetApi {
public:
    explicit ForwardingNetApi(INetApi& inner) : inner_(inner) {}

    int GetComputerNameA(char* lpBuffer, std::uint32_t* nSize) override {
        return inner_.GetComputerNameA(lpBuffer, nSize);
    }
    std::string AnsiToUtf8(std::string_view ansi) override { return inner_.AnsiToUtf8(ansi); }
    std::uint32_t NetWkstaGetInfo(const char16_t* servername, std::uint32_t level,
                                  std::uint8_t** bufptr) override {
        return inner_.NetWkstaGetInfo(servername, level, bufptr);
    }
    std::uint32_t NetServerEnum(const NetServerEnumArgs& call) override { return inner_.NetServerEnum(call); }
    std::uint32_t NetGetDCName(const char16_t* servername, const char16_t* domainname,
                               std::uint8_t** bufptr) override {
        return inner_.NetGetDCName(servername, domainname, bufptr);
    }
    std::uint32_t NetApiBufferFree(void* buffer) override { return inner_.NetApiBufferFree(buffer); }
    int lstrlenW(const char16_t* lpString) override { return inner_.lstrlenW(lpString); }
    // The parentheses around the name keep a function-like macro called RtlMoveMemory, which the
    // Windows headers define, from expanding here and in the call below.
    void (RtlMoveMemory)(void* destination, const void* source, std::size_t length) override {
        (inner_.RtlMoveMemory)(destination, source, length);
    }

protected:
    INetApi& inner_;
};

}  // namespace quorvel::nettest
