#!/usr/bin/env bash
# CI for the Windows installer, under Wine in a prefix of its own (build-win/msi-prefix):
# installs the MSI quietly, checks the files and the service's registration, starts and stops
# the service (waiting for its states), upgrades it while it runs, removes it and checks what
# remains: the settings file and nothing else. Exits non-zero on the first failed check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win"
msi=$("$root/tools/build-msi.sh" | tail -1)
"$root/tools/install-deps.sh" wine64
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# A later version of the same product, for the upgrade.
next_version="${version%.*}.$((${version##*.} + 1))"
upgrade=$(KORVEL_MSI_VERSION="$next_version" "$root/tools/build-msi.sh" | tail -1)

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$build/msi-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
# One wineserver for the whole run. Without it each Wine command that finds none starts one,
# which boots the prefix again: its service control manager starts every automatic service,
# ours too, behind the test's back. The server needs the prefix directory to exist.
mkdir -p "$WINEPREFIX"
"$wineserver" -p </dev/null >/dev/null 2>&1
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
"$wine" wineboot -u </dev/null >/dev/null 2>&1
"$wine" wineboot </dev/null >/dev/null 2>&1

program_dir="$WINEPREFIX/drive_c/Program Files/Korvel HIC Online Service"
service=KorvelHOLService
key="HKLM\\System\\CurrentControlSet\\Services\\$service"
fail() { echo "test-msi: $*" >&2; exit 1; }
w() { "$wine" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
# A value of the service's registry key ("0x2", "Korvel HIC Online Service"); empty when absent.
reg_value() { w reg query "$key" /v "$1" | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
# The service's state as the service control manager reports it (RUNNING, STOPPED, ...).
state() { w sc query "$service" | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
await_state() {
  for _ in $(seq 120); do
    [ "$(state)" = "$1" ] && return 0
    sleep 1
  done
  fail "the service did not reach $1 (last: $(state))"
}
# The service reports STOPPED a moment before its process ends, and until then the process
# holds korvelholsvc.exe, which a removal could not delete.
await_process_end() {
  for _ in $(seq 120); do
    pgrep -f 'Korvel HIC Online Service.korvelholsvc\.exe' >/dev/null || return 0
    sleep 1
  done
  fail "the service's process did not end"
}
# The service control manager deletes a removed service once nothing holds it any more: wait
# for the registration to go.
await_unregistered() {
  for _ in $(seq 120); do
    [ -z "$(reg_value ImagePath)" ] && return 0
    sleep 1
  done
  fail "the service is still registered"
}
msiexec() { "$wine" msiexec "$@" </dev/null >/dev/null 2>&1 || fail "msiexec $* failed"; }

echo "== package"
# The earlier version is removed after the new one is installed (see the .wxs).
sequence=$(msiinfo export "$upgrade" InstallExecuteSequence | tr -d '\r' |
  awk -F'\t' '$3 ~ /^[0-9]+$/ {print $3, $1}' | sort -n | awk '{print $2}' | paste -sd' ')
[[ "$sequence" == *" InstallExecute RemoveExistingProducts InstallFinalize"* ]] ||
  fail "the earlier version's removal is not scheduled between InstallExecute and InstallFinalize: $sequence"

echo "== install"
msiexec /i "$msi" /qn
for f in korvelholsvc.exe holclient.exe korvelholsvc.inf; do
  [ -f "$program_dir/$f" ] || fail "missing after install: $f"
done
[ ! -e "$program_dir/tarnex.exe" ] || fail "the stand-in child was installed"
[ "$(reg_value DisplayName)" = "Korvel HIC Online Service" ] || fail "display name: $(reg_value DisplayName)"
[ "$(reg_value Type)" = 0x10 ] || fail "type: $(reg_value Type)"
[ "$(reg_value Start)" = 0x2 ] || fail "start type: $(reg_value Start)"
[ "$(reg_value ErrorControl)" = 0x1 ] || fail "error control: $(reg_value ErrorControl)"
[ "$(reg_value ObjectName)" = LocalSystem ] || fail "account: $(reg_value ObjectName)"

echo "== start and stop"
for d in link response; do mkdir -p "$WINEPREFIX/drive_c/KorvelHOL/$d/control"; done
"$wine" net start "$service" </dev/null >/dev/null 2>&1 || true
await_state RUNNING
pgrep -f 'Korvel HIC Online Service.korvelholsvc\.exe' >/dev/null || fail "no service process to be seen"
"$wine" net stop "$service" </dev/null >/dev/null 2>&1 || true
await_state STOPPED
[ ! -s "$program_dir/error.txt" ] || fail "the service failed: $(cat "$program_dir/error.txt")"

echo "== upgrade while the service runs"
printf 'FILEINTERVAL=200\r\n' >>"$program_dir/korvelholsvc.inf"
"$wine" net start "$service" </dev/null >/dev/null 2>&1 || true
await_state RUNNING
msiexec /i "$upgrade" /qn
grep -q FILEINTERVAL=200 "$program_dir/korvelholsvc.inf" || fail "the upgrade replaced the settings"
[ "$(reg_value Start)" = 0x2 ] || fail "the upgrade lost the service"
# The new version stops the service before it replaces the files.
await_state STOPPED
await_process_end
# One product with the service's name is registered, the new one.
versions=$(w reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | awk '
  /^HKEY/ { name = ""; version = "" }
  /^ *DisplayName / { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
  /^ *DisplayVersion / { version = $3 }
  /^$/ && name == "Korvel HIC Online Service" { print version; name = "" }')
[ "$versions" = "$next_version" ] || fail "registered versions after the upgrade: $versions"

echo "== remove"
msiexec /x "$upgrade" /qn
for f in korvelholsvc.exe holclient.exe; do
  [ ! -e "$program_dir/$f" ] || fail "left behind: $f"
done
await_unregistered
grep -q FILEINTERVAL=200 "$program_dir/korvelholsvc.inf" || fail "the removal took the settings"
echo "test-msi: all checks passed"
