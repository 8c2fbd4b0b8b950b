// The real platform's objects, for the Windows programs. Only the .cpp files
// of this folder include <windows.h>; this header does not.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Account.h"
#include "platform/Locale.h"
#include "platform/NetApi.h"
#include "platform/Wmi.h"

namespace quorvel::win32 {

// Which COM apartment a thread joins: the window's thread a single-threaded
// one; a worker thread (the sweep's) the multithreaded one.
enum class ComApartment { SingleThreaded, MultiThreaded };

// COM for the calling thread, uninitialised when this object goes. The first
// one that starts COM in the process also sets the process's security for
// WMI, once; later ones, on any thread, leave it as it stands. Make one on
// the main thread before starting workers.
class ComInit {
public:
    explicit ComInit(ComApartment apartment = ComApartment::SingleThreaded);
    ~ComInit();
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool uninit_ = false;
};

// What one scripting object may take. No deadline: each enumeration step
// still gives up after 60 s without an answer.
struct WmiOptions {
    // From this moment the object starts no connect or query, and each
    // IEnumWbemClassObject::Next waits at most the time left to it: an
    // enumeration that reaches the deadline ends as a failed one. A connect
    // already under way is not cut short: it gives up within the platform's
    // maximum wait (WBEM_FLAG_CONNECT_USE_MAX_WAIT), so a caller that must
    // end at the deadline abandons it there.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Whose rights the connects carry: nullptr, those of the user running
    // the program (ConnectServer without a user); else the account's, given
    // to ConnectServer and set on every proxy the connection hands out. It
    // and its password must outlive the object's connects; the object keeps
    // its own copy of the identity for as long as its proxies live.
    const Account* account = nullptr;
};

// The platform's message text for an HRESULT, trimmed, on one line; empty
// when it has none. A WMI code (0x8004xxxx) is looked up in WMI's message
// table (wmiutils.dll), then like any other in the system's.
std::string HresultText(std::uint32_t hresult);

// WMI through IWbemLocator::ConnectServer / CreateInstanceEnum, with a
// locator of its own. Its objects may be used from any thread of the
// multithreaded apartment, one thread at a time. Each failure is the
// HRESULT of the call that failed with its HresultText; where we gave up
// ourselves: 0x80041032 (WBEM_E_CALL_CANCELLED) at the deadline,
// 0x80041069 (WBEM_E_TIMED_OUT) when Next had no answer in 60 s,
// 0x800401E4 (MK_E_SYNTAX) for a moniker that names no computer,
// 0x80041008 (WBEM_E_INVALID_PARAMETER) for a name that is not plain.
std::unique_ptr<IWmiScripting> CreateWmiScripting(WmiOptions options = {});
// The user's default locale: separators, pictures, names, AM/PM, and the
// system's own writer of the user's dates and times.
LocaleSettings ReadUserLocale();
// netapi32 and kernel32.
std::unique_ptr<INetApi> CreateNetApi();

// The system's ANSI code page at the edge.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace quorvel::win32
