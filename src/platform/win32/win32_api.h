#pragma once

// <windows.h> for the Win32 backend, which is built with WIN32_LEAN_AND_MEAN and NOMINMAX and
// calls the "A" functions by their full names. No platform interface has a member named like
// one of the API's A/W macros, so none of them needs to go.
#include <windows.h>

#include "win32/win32_backend_only.h"
