// The real directory: wldap32 over plain LDAP with a negotiated, signed and
// sealed bind, and DsGetDcNameW for the domain controller. This header does
// not include <windows.h>.
#pragma once

#include <memory>

#include "platform/Directory.h"

namespace quorvel::win32 {

std::unique_ptr<IDirectory> CreateLdapDirectory();

}  // namespace quorvel::win32
