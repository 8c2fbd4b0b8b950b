// The user's locale settings, read from the system once per call.
#include "platform/win32/Win32Platform.h"

// Our headers come before <windows.h>: winnt.h makes RtlMoveMemory, a name
// in platform/NetApi.h, a macro.
#include <windows.h>

#include <string>

#include "platform/Text.h"

namespace quorvel::win32 {
namespace {

// Keeps `target` (the en-US default) when the setting cannot be read; an
// empty setting that is read (a 24-hour locale's AM symbol) is taken as is.
void ReadSetting(LCTYPE type, std::string& target) {
    const int size = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, nullptr, 0);
    if (size <= 0) return;
    std::wstring buffer(static_cast<std::size_t>(size), L'\0');
    const int written = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer.data(), size);
    if (written <= 0) return;
    // `written` counts the terminating NUL.
    buffer.resize(static_cast<std::size_t>(written - 1));
    target = Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), buffer.size()));
}

}  // namespace

LocaleSettings ReadUserLocale() {
    LocaleSettings locale;
    ReadSetting(LOCALE_SDECIMAL, locale.decimal);
    ReadSetting(LOCALE_STHOUSAND, locale.thousands);
    ReadSetting(LOCALE_SSHORTDATE, locale.shortDate);
    ReadSetting(LOCALE_STIMEFORMAT, locale.longTime);
    ReadSetting(LOCALE_S1159, locale.am);
    ReadSetting(LOCALE_S2359, locale.pm);
    return locale;
}

}  // namespace quorvel::win32
