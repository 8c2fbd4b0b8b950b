// The locale contract against the system's formatter, for the user's locale
// of the prefix the tests run in.
#include "tests/platform/LocaleContract.h"

#include "platform/win32/Win32Platform.h"

namespace quorvel::contract {
namespace {

class WinLocaleEnv {
public:
    LocaleSettings Settings() { return win32::ReadUserLocale(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, LocaleContract, WinLocaleEnv);

}  // namespace
}  // namespace quorvel::contract
