// netapi32 and kernel32 behind INetApi. The records the Net* calls hand out
// are the system's own structures, read through the layouts of
// platform/NetApi.h, so those must match <lm.h> exactly.
#include "platform/win32/Win32Platform.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include <windows.h>
#include <lm.h>

#include "platform/win32/WinUtf16.h"

namespace quorvel::win32 {
namespace {

// Values cross INetApi as std::uint32_t, but DWORD is a distinct type of the same size, so
// pointers to one do not pass as pointers to the other.
static_assert(sizeof(DWORD) == sizeof(std::uint32_t));

// Size and member offsets are both checked, so a different packing stops the build instead of
// making callers read a string pointer from the wrong place. In a 64-bit build, for example, the
// computer name must start at 8, after 4 bytes of platform id and 4 of padding.
static_assert(sizeof(quorvel::WKSTA_INFO_102) == sizeof(::WKSTA_INFO_102));
static_assert(offsetof(quorvel::WKSTA_INFO_102, wki102_platform_id) ==
              offsetof(::WKSTA_INFO_102, wki102_platform_id));
static_assert(offsetof(quorvel::WKSTA_INFO_102, wki102_computername) ==
              offsetof(::WKSTA_INFO_102, wki102_computername));
static_assert(offsetof(quorvel::WKSTA_INFO_102, wki102_langroup) ==
              offsetof(::WKSTA_INFO_102, wki102_langroup));
static_assert(offsetof(quorvel::WKSTA_INFO_102, wki102_ver_major) ==
              offsetof(::WKSTA_INFO_102, wki102_ver_major));
static_assert(offsetof(quorvel::WKSTA_INFO_102, wki102_ver_minor) ==
              offsetof(::WKSTA_INFO_102, wki102_ver_minor));
static_assert(offsetof(quorvel::WKSTA_INFO_102, wki102_lanroot) ==
              offsetof(::WKSTA_INFO_102, wki102_lanroot));
static_assert(offsetof(quorvel::WKSTA_INFO_102, wki102_logged_on_users) ==
              offsetof(::WKSTA_INFO_102, wki102_logged_on_users));

// Equal sizes alone would not do: swapping the two version numbers keeps the size, and only the
// offsets show it.
static_assert(sizeof(quorvel::SERVER_INFO_101) == sizeof(::SERVER_INFO_101));
static_assert(offsetof(quorvel::SERVER_INFO_101, sv101_platform_id) ==
              offsetof(::SERVER_INFO_101, sv101_platform_id));
static_assert(offsetof(quorvel::SERVER_INFO_101, sv101_name) ==
              offsetof(::SERVER_INFO_101, sv101_name));
static_assert(offsetof(quorvel::SERVER_INFO_101, sv101_version_major) ==
              offsetof(::SERVER_INFO_101, sv101_version_major));
static_assert(offsetof(quorvel::SERVER_INFO_101, sv101_version_minor) ==
              offsetof(::SERVER_INFO_101, sv101_version_minor));
static_assert(offsetof(quorvel::SERVER_INFO_101, sv101_type) ==
              offsetof(::SERVER_INFO_101, sv101_type));
static_assert(offsetof(quorvel::SERVER_INFO_101, sv101_comment) ==
              offsetof(::SERVER_INFO_101, sv101_comment));

// Callers' values for these go to netapi32 untranslated, so they must equal the SDK's.
static_assert(kMaxPreferredLength == MAX_PREFERRED_LENGTH);
static_assert(kSvTypeNt == SV_TYPE_NT);
static_assert(kPlatformIdNt == PLATFORM_ID_NT && kPlatformIdDos == PLATFORM_ID_DOS);

// An empty name and no name both mean the local computer; the null pointer
// is the form every version of netapi32 takes.
const wchar_t* ServerName(const char16_t* text) {
    // The pointer is tested before its first character is read.
    return text == nullptr || *text == u'\0' ? nullptr : AsWide(text);
}

// The methods bear the names of the functions they wrap, so the leading :: is needed: without it a
// call would look up the method itself.
class WinNetApi final : public INetApi {
public:
    int GetComputerNameA(char* lpBuffer, std::uint32_t* nSize) override {
        if (nSize == nullptr) return 0;
        DWORD size = *nSize;
        // On success size becomes the length without the NUL, 3 for "PC1"; when the buffer is too
        // small it becomes the size needed. Both are worth returning, so it is copied back
        // whatever the result.
        const BOOL ok = ::GetComputerNameA(lpBuffer, &size);
        *nSize = static_cast<std::uint32_t>(size);
        return ok ? 1 : 0;
    }

    // The one conversion of the system's code page (WinText.cpp).
    std::string AnsiToUtf8(std::string_view ansi) override { return win32::AnsiToUtf8(ansi); }

    // netapi32 allocates the record it stores in bufptr; the caller gives it back through
    // NetApiBufferFree.
    std::uint32_t NetWkstaGetInfo(const char16_t* servername, std::uint32_t level,
                                  std::uint8_t** bufptr) override {
        // The SDK declares the name writable; netapi32 only reads it.
        return ::NetWkstaGetInfo(const_cast<LMSTR>(ServerName(servername)), level, bufptr);
    }

    // The counts and the resume handle go through DWORD locals, which also lets the caller leave
    // any of these three pointers null.
    std::uint32_t NetServerEnum(const NetServerEnumArgs& call) override {
        DWORD read = 0;
        DWORD total = 0;
        // A handle of 0 starts the enumeration; a later call passes in the value the previous one
        // left, to continue from there.
        DWORD resume = call.resume_handle != nullptr ? *call.resume_handle : 0;
        const NET_API_STATUS status = ::NetServerEnum(
            ServerName(call.servername), call.level, call.bufptr, call.prefmaxlen, &read, &total, call.servertype,
            call.domain == nullptr || *call.domain == u'\0' ? nullptr : AsWide(call.domain),
            call.resume_handle != nullptr ? &resume : nullptr);
        // Copied out without looking at the status, since ERROR_MORE_DATA also comes with valid
        // counts and a handle to continue with.
        if (call.entriesread != nullptr) *call.entriesread = read;
        if (call.totalentries != nullptr) *call.totalentries = total;
        if (call.resume_handle != nullptr) *call.resume_handle = resume;
        return status;
    }

    std::uint32_t NetGetDCName(const char16_t* servername, const char16_t* domainname,
                               std::uint8_t** bufptr) override {
        // Only the server name has its empty form turned into null here; the domain name is passed
        // on without that step.
        return ::NetGetDCName(ServerName(servername), AsWide(domainname), bufptr);
    }

    std::uint32_t NetApiBufferFree(void* buffer) override { return ::NetApiBufferFree(buffer); }

    int lstrlenW(const char16_t* lpString) override { return ::lstrlenW(AsWide(lpString)); }

    // The parentheses keep the SDK's function-like macro RtlMoveMemory from expanding here.
    // memmove allows the two ranges to overlap, and the length test keeps null pointers with a
    // length of 0 away from it, which the language leaves undefined.
    void (RtlMoveMemory)(void* destination, const void* source, std::size_t length) override {
        if (length != 0) std::memmove(destination, source, length);
    }
};

}  // namespace

std::unique_ptr<INetApi> CreateNetApi() { return std::make_unique<WinNetApi>(); }

}  // namespace quorvel::win32
