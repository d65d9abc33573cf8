#!/usr/bin/env bash
# Builds the Windows installer build-win/korvelholsvc-<version>.msi with wixl from the
# cross-built programs in build-win/ (configured as tools/run-windows-tests.sh does). Prints
# the installer's path. KORVEL_MSI_VERSION overrides the version (the upgrade test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win"

"$root/tools/install-deps.sh" cmake ninja-build g++-mingw-w64-x86-64-posix googletest wixl msitools >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-toolchain.cmake" -DKORVEL_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" -t korvelholsvc holclient >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
msi="$build/korvelholsvc-${KORVEL_MSI_VERSION:-$version}.msi"
# wixl takes source paths relative to the current directory.
cd "$root"
wixl -a x64 -D Version="${KORVEL_MSI_VERSION:-$version}" -D BinDir=build-win/bin -D SourceDir=. \
  -o "$msi" packaging/korvelholsvc.wxs >&2
# The settings component: 64-bit (0x100), permanent (0x10), never overwritten (0x80).
msibuild "$msi" -q "UPDATE \`Component\` SET \`Attributes\` = 400 WHERE \`Component\` = 'Settings'"
# The service's registration is vital (0x8000, which wixl drops from Vital="yes") on top of
# its normal error control (1): an installation that cannot register it fails.
msibuild "$msi" -q "UPDATE \`ServiceInstall\` SET \`ErrorControl\` = 32769 WHERE \`ServiceInstall\` = 'KorvelHOLService'"
echo "$msi"
