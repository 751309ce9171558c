#!/usr/bin/env bash
# Checks that every C++ source of the project follows .clang-format (clang-format 14, Debian 12).
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
dirs=()
for d in app ui serial protocol operations registry station tools tests bench fuzz; do
    [ -d "$d" ] && dirs+=("$d")
done
mapfile -t files < <(find "${dirs[@]}" -name '*.cpp' -o -name '*.h' | sort)
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
else
    clang-format --dry-run --Werror "${files[@]}"
    echo "${#files[@]} files formatted as .clang-format says"
fi
