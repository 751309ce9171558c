#!/usr/bin/env bash
# Builds the two protocol fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in
# build-fuzz and runs each for a bounded time: ./scripts/fuzz.sh [seconds per target, default 30].
# A crashing input is copied to fuzz/regressions/<target>/, which the normal test suite replays.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
build=build-fuzz
targets=(fuzz_decode fuzz_roundtrip)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTIDEMARK_FUZZ=ON -DTIDEMARK_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
    # The corpus grows in a scratch directory; the committed seeds stay as they are.
    corpus="fuzz/corpus-work/$target"
    artifacts="$build/artifacts/$target"
    log="$build/$target.log"
    rm -rf "$artifacts"
    mkdir -p "$corpus" "$artifacts" "fuzz/regressions/$target"
    echo "== $target: ${seconds}s"
    rc=0
    "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "fuzz/seeds/$target" >"$log" 2>&1 || rc=$?
    grep -E "stat::number_of_executed_units|^#[0-9]+ +DONE|ERROR|SUMMARY" "$log" || true
    if [ "$rc" -ne 0 ]; then
        status=1
        echo "   $target failed (exit $rc), see $log"
    fi
    for crash in "$artifacts"/*; do
        [ -e "$crash" ] || continue
        cp "$crash" "fuzz/regressions/$target/"
        echo "   new regression input: fuzz/regressions/$target/$(basename "$crash")"
    done
done
exit $status
