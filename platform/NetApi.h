// The LAN Manager network calls and kernel calls the network directory is
// written against, as the platform declares them. Buffers handed out by the
// Net* calls belong to the caller until NetApiBufferFree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// Statuses the calls return.
inline constexpr std::uint32_t kNerrSuccess = 0;
inline constexpr std::uint32_t kErrorBadNetPath = 53;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorSemTimeout = 121;  // the computer did not answer in time
inline constexpr std::uint32_t kErrorInvalidLevel = 124;
inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kNerrDcNotFound = 2453;
inline constexpr std::uint32_t kErrorNoBrowserServersFound = 6118;

// The record levels the network directory reads.
inline constexpr std::uint32_t kWkstaInfoLevel = 102;
inline constexpr std::uint32_t kServerInfoLevel = 101;

inline constexpr std::uint32_t kMaxPreferredLength = 0xFFFFFFFFu;  // -1
inline constexpr std::uint32_t kSvTypeNt = 0x1000;                 // 4096
inline constexpr std::uint32_t kPlatformIdDos = 300;
inline constexpr std::uint32_t kPlatformIdNt = 500;

// The platform's own record layouts for the build's bitness (LMSTR is a
// pointer to UTF-16 text; wchar_t is 16-bit on Windows).
struct WKSTA_INFO_102 {
    std::uint32_t wki102_platform_id;
    char16_t* wki102_computername;
    char16_t* wki102_langroup;
    std::uint32_t wki102_ver_major;
    std::uint32_t wki102_ver_minor;
    char16_t* wki102_lanroot;
    std::uint32_t wki102_logged_on_users;
};

struct SERVER_INFO_101 {
    std::uint32_t sv101_platform_id;
    char16_t* sv101_name;
    std::uint32_t sv101_version_major;
    std::uint32_t sv101_version_minor;
    std::uint32_t sv101_type;
    char16_t* sv101_comment;
};

// NetServerEnum's parameters in the platform's order and names: the call is
// declared with this record, so that its long list is written once.
struct NetServerEnumArgs {
    const char16_t* servername;
    std::uint32_t level;
    std::uint8_t** bufptr;
    std::uint32_t prefmaxlen;
    std::uint32_t* entriesread;
    std::uint32_t* totalentries;
    std::uint32_t servertype;
    const char16_t* domain;
    std::uint32_t* resume_handle;
};

class INetApi {
public:
    virtual ~INetApi() = default;

    // kernel32. nSize in: the buffer's size in characters; out: the characters
    // written without the NUL (or the size needed on failure). Non-zero on success.
    virtual int GetComputerNameA(char* lpBuffer, std::uint32_t* nSize) = 0;
    // The system's ANSI code page to UTF-8 (how the 8-bit name becomes text).
    virtual std::string AnsiToUtf8(std::string_view ansi) = 0;

    // netapi32. Texts are NUL-terminated UTF-16; a null servername is the local computer.
    virtual std::uint32_t NetWkstaGetInfo(const char16_t* servername, std::uint32_t level,
                                          std::uint8_t** bufptr) = 0;
    virtual std::uint32_t NetServerEnum(const NetServerEnumArgs& call) = 0;
    virtual std::uint32_t NetGetDCName(const char16_t* servername, const char16_t* domainname,
                                       std::uint8_t** bufptr) = 0;
    virtual std::uint32_t NetApiBufferFree(void* buffer) = 0;

    // kernel32: UTF-16 units before the first NUL, 0 for a null address.
    virtual int lstrlenW(const char16_t* lpString) = 0;
    // <windows.h> makes RtlMoveMemory a function-like macro. In parentheses the
    // name stays this operation's whichever header comes first: every override
    // and every call beside <windows.h> writes it so.
    virtual void (RtlMoveMemory)(void* destination, const void* source, std::size_t length) = 0;
};

}  // namespace quorvel
