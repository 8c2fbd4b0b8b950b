// How a WMI property's VARIANT becomes a PropertyValue. Declared here so that
// the Windows tests can check the mapping case by case; only Win32 sources
// include this header.
#pragma once

#include <oaidl.h>

#include "platform/PropertyValue.h"

namespace quorvel::win32 {

// cimType: the CIMTYPE that IWbemClassObject::Get reports beside the value.
PropertyValue ToPropertyValue(const VARIANT& v, long cimType);

}  // namespace quorvel::win32
