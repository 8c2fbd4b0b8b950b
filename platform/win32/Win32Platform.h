// The real platform's objects, for the Windows programs. Only the .cpp files
// of this folder include <windows.h>; this header does not.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Locale.h"
#include "platform/NetApi.h"
#include "platform/Wmi.h"

namespace quorvel::win32 {

// COM for the program's one thread, initialised once (with the process's
// security for WMI) and uninitialised when this object goes.
class ComInit {
public:
    ComInit();
    ~ComInit();
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool uninit_ = false;
};

// WMI through IWbemLocator::ConnectServer / CreateInstanceEnum.
std::unique_ptr<IWmiScripting> CreateWmiScripting();
// The user's default locale: separators, pictures, names, AM/PM, and the
// system's own writer of the user's dates and times.
LocaleSettings ReadUserLocale();
// netapi32 and kernel32.
std::unique_ptr<INetApi> CreateNetApi();

// The system's ANSI code page at the edge.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace quorvel::win32
