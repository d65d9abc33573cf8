#pragma once

// The Win32 backend's own headers serve the backend and the tests of it alone; the rest of
// the program reaches the operating system through the interfaces in src/platform. The
// backend target and its test-only target define KORVEL_PLATFORM_BACKEND.
#ifndef KORVEL_PLATFORM_BACKEND
#error "A Win32 backend header outside the backend: include the platform interfaces instead."
#endif
