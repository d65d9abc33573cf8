#!/usr/bin/env bash
# Builds the service, its stand-in child program and the client tool, then runs the service in
# the foreground on the ready-made example in example/ and relays requests through it with
# holclient: a valid request, a log request, a key replacement and a request with the new keys.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target korvelholsvc tarnex holclient

work="$root/example/run"
rm -rf "$work"
mkdir -p "$work/link" "$work/response"
cp "$root/build/bin/korvelholsvc" "$root/build/bin/tarnex.exe" "$work/"
cp -r "$root/example/hicol" "$work/hicol"
sed "s|@WORK@|$work|g" "$root/example/korvelholsvc.inf.in" > "$work/korvelholsvc.inf"
sed -i "s|@WORK@|$work|g" "$work/hicol/log4j.properties"
: > "$work/environment"   # the machine-wide environment store of this example

client="$root/build/bin/holclient"
dirs=(--link "$work/link" --response "$work/response" --timeout 30)
"$client" genkeys --out "$work/keys.dat"
cp "$work/keys.dat" "$work/cc.dat"   # the service holds the same pre-shared keys

"$work/korvelholsvc" /CONSOLE 2> >(sed -u 's/^/  [service] /' >&2) &
service=$!
trap 'kill -TERM $service 2>/dev/null || true' EXIT

step() { printf '\n== %s\n' "$*"; }
step "a valid request, relayed through tarnex.exe"
"$client" send --keys "$work/keys.dat" "${dirs[@]}" --name claim1 --body "$root/example/request.txt"
step "a log request, answered by the service itself"
"$client" log "${dirs[@]}" --name logs1
step "a key replacement"
"$client" genkeys --out "$work/new-keys.dat"
"$client" setkeys --keys "$work/new-keys.dat" "${dirs[@]}" --name rekey1
step "a request with the new keys"
"$client" send --keys "$work/new-keys.dat" "${dirs[@]}" --name claim2 --body "$root/example/request.txt"
step "a request with the old keys now fails the security check"
"$client" send --keys "$work/keys.dat" "${dirs[@]}" --name claim3 --body "$root/example/request.txt" || true

step "stopping the service"
kill -TERM "$service"
wait "$service"
trap - EXIT
echo "service stopped; everything it did is under $work"
