/*
 * Reads one password line byte by byte from a source the caller supplies, so the same rules hold
 * for piped and typed input. Bytes go straight into a Secret, and the UTF-8 check runs once on the
 * finished line. On each error return the Secret's destructor wipes what was read so far.
 */
#include <cstdint>

#include "platform/Errors.h"
#include "platform/Password.h"

namespace quorvel {
namespace {

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
bool WellFormedUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        std::size_t extra = 0;
        // These bounds apply to the second byte only. E0 80 would begin an overlong form and ED A0
        // a surrogate, so E0 raises the low bound and ED lowers the high one.
        std::uint8_t low = 0x80, high = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (s.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<std::uint8_t>(s[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += extra + 1;
    }
    return true;
}

Error PasswordError(const char* why) { return WithDescription(kErrInvalidPropertyValue, why); }

}  // namespace

Result<Secret> ReadSecretLine(const std::function<int()>& nextByte) {
    Secret secret;
    bool any = false;
    for (;;) {
        const int next = nextByte();
        if (next == kInputFailed) return PasswordError("the password could not be read");
        if (next == kInputEnd) {
            if (!any) return PasswordError("no password was given");
            break;
        }
        // Set before the line-end test, so a bare Enter counts as input and gives an empty
        // password.
        any = true;
        if (next == '\n' || next == '\r') break;
        // Tested before appending: 1024 bytes followed by a line end pass, a 1025th byte fails.
        if (secret.size() == kMaxPasswordBytes) return PasswordError("the password is too long");
        const char c = static_cast<char>(next);
        secret.Append(std::string_view(&c, 1));
    }
    if (!WellFormedUtf8(secret.View())) return PasswordError("the password is not valid UTF-8");
    return secret;
}

}  // namespace quorvel
