#!/usr/bin/env bash
# Builds the Windows installer build-win/korvelholsvc-<version>.msi with wixl from the
# cross-built programs in build-win/ (configured as tools/run-windows-tests.sh does). Prints
# the installer's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win"

"$root/tools/install-deps.sh" cmake ninja-build g++-mingw-w64-x86-64-posix googletest wixl >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-toolchain.cmake" -DKORVEL_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" -t korvelholsvc holclient >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
msi="$build/korvelholsvc-$version.msi"
wixl -a x64 -D Version="$version" -D BinDir="$build/bin" -D SourceDir="$root" \
  -o "$msi" "$root/packaging/korvelholsvc.wxs" >&2
echo "$msi"
