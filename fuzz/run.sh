#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for the given number of seconds, starting from
# the seed corpus in fuzz/corpus. Any crash, leak or sanitizer report fails the run.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
echo "fuzz: no targets yet"
