#pragma once

// <windows.h> for the Win32 backend (built with WIN32_LEAN_AND_MEAN and NOMINMAX). The
// platform interfaces have methods named like some of the API's A/W macros; those macros
// go, and this backend calls the "A" functions by their full names.
#include <windows.h>

#undef CreateDirectory
#undef DeleteFile
#undef RemoveDirectory
