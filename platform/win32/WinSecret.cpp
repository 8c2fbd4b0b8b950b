// The password's wipe on Windows. Built into the shared platform library
// (platform/CMakeLists.txt), as every layer's Secret needs it.
#include "platform/Account.h"

#include <windows.h>

namespace quorvel {

void WipeMemory(void* data, std::size_t size) {
    if (data != nullptr && size != 0) SecureZeroMemory(data, size);
}

}  // namespace quorvel
