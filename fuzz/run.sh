#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target of a fuzzing build, sharing the given number of seconds between
# them, each starting from its seed corpus in fuzz/corpus/<target>. The corpus grows in a
# scratch copy (fuzz/corpus-work, not kept in git). Any crash, leak, timeout or sanitizer
# report fails the run; the input that caused it is left in fuzz/corpus-work.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
targets=(s98_fuzzer codepage_fuzzer tag_text_fuzzer text_tools_fuzzer)
each=$(( seconds / ${#targets[@]} ))
[ "$each" -ge 1 ] || each=1

for target in "${targets[@]}"; do
    binary="$build/bin/$target"
    if [ ! -x "$binary" ]; then
        echo "fuzz: $binary is missing (configure with clang and -DNOKU_FUZZ=ON)" >&2
        exit 1
    fi
    work="$here/corpus-work/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -r "$here/corpus/$target/." "$work/corpus/"
    echo "fuzz: $target for ${each}s"
    "$binary" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" 2>"$work/log" || {
        tail -n 60 "$work/log" >&2
        echo "fuzz: $target found a fault; see $work/artifacts" >&2
        exit 1
    }
    grep -E '^stat::number_of_executed_units' "$work/log" || true
done
echo "fuzz: clean"
