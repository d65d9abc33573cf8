#!/usr/bin/env bash
# CI for the Debian package: builds it, installs it with dpkg, checks the installed files and
# the unit, then removes it (keys and settings stay) and purges it (nothing stays). Runs as
# root on a machine where the package may be installed; systemd need not run (nothing is
# started). Exits non-zero on the first failed check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$("$root/tools/build-deb.sh" | tail -1)
"$root/tools/install-deps.sh" lintian man-db

unit=/lib/systemd/system/KorvelHOLService.service
fail() { echo "test-deb: $*" >&2; exit 1; }
check_exists() { for f in "$@"; do [ -e "$f" ] || [ -L "$f" ] || fail "missing after install: $f"; done; }
check_gone() { for f in "$@"; do [ ! -e "$f" ] && [ ! -L "$f" ] || fail "left behind: $f"; done; }

echo "== lintian"
lintian --fail-on error,warning "$deb"

dpkg -P korvelholsvc >/dev/null 2>&1 || true
echo "== install"
dpkg -i "$deb"
check_exists /usr/lib/korvelholsvc/korvelholsvc /usr/bin/korvelholsvc /usr/bin/holclient "$unit" \
  /etc/korvelholsvc/korvelholsvc.inf /usr/share/man/man8/korvelholsvc.8.gz \
  /usr/share/man/man5/korvelholsvc.inf.5.gz /usr/share/man/man1/holclient.1.gz \
  /etc/systemd/system/multi-user.target.wants/KorvelHOLService.service \
  /etc/systemd/system/korvelholsvc.service
# The stand-in child answers every request with the request itself: never packaged.
check_gone /usr/lib/korvelholsvc/tarnex.exe
dpkg-query -W -f='${Conffiles}\n' korvelholsvc | grep -q '/etc/korvelholsvc/korvelholsvc.inf' ||
  fail "the settings file is no conffile"
holclient --help >/dev/null

echo "== unit"
systemd-analyze verify "$unit"
systemd-analyze security --offline=true --threshold=40 "$unit" | tail -1

echo "== remove"
install -d -m 0700 /var/lib/korvelholsvc
echo "keys" >/var/lib/korvelholsvc/cc.dat  # as a key replacement would have left it
echo "# edited" >>/etc/korvelholsvc/korvelholsvc.inf
dpkg -r korvelholsvc
check_gone /usr/lib/korvelholsvc/korvelholsvc /usr/bin/korvelholsvc /usr/bin/holclient "$unit" \
  /etc/systemd/system/multi-user.target.wants/KorvelHOLService.service \
  /etc/systemd/system/korvelholsvc.service
check_exists /var/lib/korvelholsvc/cc.dat /etc/korvelholsvc/korvelholsvc.inf
grep -q '^# edited' /etc/korvelholsvc/korvelholsvc.inf || fail "the edited settings were lost"

echo "== purge"
dpkg -P korvelholsvc
check_gone /var/lib/korvelholsvc /etc/korvelholsvc
echo "test-deb: all checks passed"
