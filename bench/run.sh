#!/usr/bin/env bash
# Tidemark's figures against their references, each a ratio measured in this one run and
# quoted as the median of RUNS repetitions (default 9). Prints one markdown table.
#
#   bench/run.sh              (from the repository root; builds what it needs in build-bench)
#   RUNS=11 bench/run.sh
set -Eeuo pipefail
export LC_ALL=C # a decimal point in $EPOCHREALTIME and in every figure
cd "$(dirname "$0")/.."

runs=${RUNS:-9}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "bench/run.sh: RUNS must be a whole number from 1" >&2; exit 2; }
load=$(cut -d' ' -f1 /proc/loadavg) # other work on the machine lengthens the wall times
build="build-bench"
bin=$build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/errors"
# The programs' own messages (Qt's offscreen notices among them) are shown only if one fails.
trap 'echo "bench/run.sh: a benchmark failed:" >&2; cat "$work/errors" >&2' ERR

build_programs() {
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEMARK_TESTS=OFF &&
        cmake --build "$build" -j2 --target bench_startup_tidemark bench_startup_minimal bench_presses bench_silent_wait
}
if ! build_programs >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi

# No display needed: Qt's offscreen platform draws the windows into memory.
export QT_QPA_PLATFORM=offscreen

# The values of one key ("startup_ms 41.2" lines) from a file of such lines.
values() { awk -v key="$1" '$1 == key { print $2 }' "$2"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Pairs the values of two files line by line: "ratio" divides, "minus" subtracts.
pair() { paste "$2" "$3" | awk -v op="$1" '{ print (op == "ratio") ? $1 / $2 : $1 - $2 }'; }

# Start-up: the clock starts in this shell, right before the program is started, so loading
# the libraries counts. One run of each first to warm the page cache, then the two alternate.
launch() { BENCH_T0=$EPOCHREALTIME "$bin/bench_startup_$1" 2>>"$work/errors"; }
launch tidemark >/dev/null
launch minimal >/dev/null
for ((i = 0; i < runs; i++)); do
    launch tidemark >>"$work/tidemark"
    launch minimal >>"$work/minimal"
done
for key in startup_ms rss_kb; do
    values $key "$work/tidemark" >"$work/tidemark.$key"
    values $key "$work/minimal" >"$work/minimal.$key"
done

"$bin/bench_presses" "$runs" >"$work/presses" 2>>"$work/errors"
"$bin/bench_silent_wait" "$runs" >"$work/silent" 2>>"$work/errors"
values silent_cpu_s "$work/silent" >"$work/cpu"
values silent_wall_s "$work/silent" >"$work/wall"

startupT=$(median <"$work/tidemark.startup_ms")
startupM=$(median <"$work/minimal.startup_ms")
startupRatio=$(pair ratio "$work/tidemark.startup_ms" "$work/minimal.startup_ms" | median)
startupMore=$(pair minus "$work/tidemark.startup_ms" "$work/minimal.startup_ms" | median)
rssT=$(median <"$work/tidemark.rss_kb")
rssM=$(median <"$work/minimal.rss_kb")
rssRatio=$(pair ratio "$work/tidemark.rss_kb" "$work/minimal.rss_kb" | median)
readMs=$(values read_ms "$work/presses" | median)
writeMs=$(values write_ms "$work/presses" | median)
readFloor=$(values read_floor_ms "$work/presses")
writeFloor=$(values write_floor_ms "$work/presses")
cpuS=$(median <"$work/cpu")
wallS=$(median <"$work/wall")
cpuPercent=$(pair ratio "$work/cpu" "$work/wall" | awk '{ print 100 * $1 }' | median)

met() { awk "BEGIN { print ($1) ? \"yes\" : \"**no**\" }"; }

echo "Machine: $(nproc) cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)," \
    "Linux $(uname -r), Qt $(pkg-config --modversion Qt5Core 2>/dev/null || echo 5)." \
    "Date: $(date -u '+%Y-%m-%d %H:%M UTC'). Load average at the start: $load. Medians of $runs runs."
echo
echo "| measure | Tidemark | reference | ratio | goal | met |"
echo "|---|---|---|---|---|---|"
printf '| start-up to window shown | %.1f ms | %.1f ms (minimal window) | %.2fx (+%.1f ms) | within 50 ms | %s |\n' \
    "$startupT" "$startupM" "$startupRatio" "$startupMore" "$(met "$startupMore <= 50")"
printf '| peak RSS at window shown | %.1f MiB | %.1f MiB (minimal window) | %.2fx | 1.25x | %s |\n' \
    "$(awk "BEGIN { print $rssT / 1024 }")" "$(awk "BEGIN { print $rssM / 1024 }")" "$rssRatio" \
    "$(met "$rssRatio <= 1.25")"
printf '| Read press (password check + read) | %.1f ms | %.1f ms (floor) | %.3fx | 1.10x | %s |\n' \
    "$readMs" "$readFloor" "$(awk "BEGIN { print $readMs / $readFloor }")" "$(met "$readMs <= 1.10 * $readFloor")"
printf '| Write press (password check + write) | %.1f ms | %.1f ms (floor) | %.3fx | 1.10x | %s |\n' \
    "$writeMs" "$writeFloor" "$(awk "BEGIN { print $writeMs / $writeFloor }")" \
    "$(met "$writeMs <= 1.10 * $writeFloor")"
printf '| CPU during a silent-port search (3 sends) | %.4f s | %.3f s (wall) | %.3f%% of a core | under 1%% | %s |\n' \
    "$cpuS" "$wallS" "$cpuPercent" "$(met "$cpuPercent < 1")"
echo
echo "Windows drawn by Qt's offscreen platform (QT_QPA_PLATFORM=offscreen), RelWithDebInfo build." \
    "Start-up runs from a timestamp the script takes right before starting the program to the window's" \
    "first Expose, after its first paint; peak RSS is getrusage ru_maxrss at that moment. The minimal" \
    "window is a QMainWindow with one label (bench/startup_minimal.cpp)."
echo "Presses: QTest::mouseClick on the real window's Read and Write buttons against the simulated" \
    "locator on a pseudo-terminal, timed until the slot returns, the success box closed as soon as it" \
    "shows. Floor = 2 x 100 ms quiet gap + every command and reply byte at 115200 baud, 10 bits a byte" \
    "(Read 59 bytes, Write 81); a pseudo-terminal spends no line time, so the press may come in under it."
