// Resource identifiers of Quorvel.exe. The window loads its icon by this
// number (kIconResourceId in platform/win32/WinWindow.cpp).
#pragma once

#define IDI_QUORVEL 1
