#!/usr/bin/env bash
# Builds the Debian package korvelholsvc_<version>_<arch>.deb into build-deb/ with CPack:
# the service and holclient, the confined systemd unit, the man pages and the sample settings
# file /etc/korvelholsvc/korvelholsvc.inf (a conffile). Prints the package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-deb"

"$root/tools/install-deps.sh" cmake ninja-build g++ pkg-config libsystemd-dev scdoc dpkg-dev >&2

# Debian's hardening flags, all of them (fortified functions, full RELRO, immediate binding).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS=$(dpkg-buildflags --get CXXFLAGS) CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DKORVEL_INSTALL_SYSTEM_FILES=ON -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF >&2
cmake --build "$build" >&2
(cd "$build" && cpack -G DEB >&2)
ls "$build"/korvelholsvc_*.deb
