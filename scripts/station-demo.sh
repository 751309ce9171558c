#!/usr/bin/env bash
# A production station on eight simulated bays: each bay is a tidemark-sim that plays a bench
# whose units bring their own USB serial port (a link under /tmp/bays that exists only while a
# unit is connected). tidemark-cli produce serves every bay at once from a temporary registry,
# then the registry's status is printed.
#
#   scripts/station-demo.sh            # BAYS=8 UNITS=5 SWAP_MS=300 BUILD=build by default
#
# The live view needs a terminal; piped, it prints one line per event.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
BAYS=${BAYS:-8}
UNITS=${UNITS:-5}
SWAP_MS=${SWAP_MS:-300}
BAY_DIR=/tmp/bays
FIRST_MMSI=412000001

cli="$BUILD/tools/cli/tidemark-cli"
sim="$BUILD/tools/tidemark-sim"
if [[ ! -x $cli || ! -x $sim ]]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$BUILD" --target tidemark-cli tidemark-sim
fi

work=$(mktemp -d)
sims=()
cleanup() {
    # SIGTERM lets each simulator remove its own link.
    for pid in "${sims[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait "${sims[@]}" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$BAY_DIR"
for ((i = 1; i <= BAYS; i++)); do
    "$sim" --units "$UNITS" --swap-ms "$SWAP_MS" --link "$BAY_DIR/bay$i" >/dev/null 2>"$work/sim$i.log" &
    sims+=($!)
done

# The simulated units all number themselves 1, 2, 3 ...: the profile gives the vendor fields, so
# that no unit is taken for another bay's.
cat >"$work/profile.json" <<'JSON'
{
  "intervalSeconds": 180,
  "shipType": 30,
  "callSign": "BQ7",
  "vendorId": "TMK",
  "modelCode": 5,
  "serialNumber": 7,
  "referenceA": 0,
  "referenceB": 12,
  "referenceC": 2,
  "referenceD": 2
}
JSON

status=0
"$cli" produce --ports "$BAY_DIR/*" --profile "$work/profile.json" --first-mmsi "$FIRST_MMSI" \
    --count $((BAYS * UNITS)) --registry "$work/registry.sqlite" || status=$?
echo
"$cli" registry status --registry "$work/registry.sqlite" --first-mmsi "$FIRST_MMSI" \
    --last-mmsi $((FIRST_MMSI + BAYS * UNITS + 99))
exit "$status"
