#!/usr/bin/env bash
# Runs one fuzz target over its seed corpus and then for a fixed number of generated inputs, with a fixed seed so
# that a run can be repeated. New inputs go to a scratch folder, so the corpus in the repository only changes by
# hand; an input that fails is kept in the working directory as TARGET-crash-…, to be added to the corpus once
# fixed. Usage: run_fuzzer.sh TARGET CORPUS RUNS
set -euo pipefail
target=$1
corpus=$2
runs=$3
# A huge allocation comes back as a null pointer, as from the C library when it cannot have the memory (Qt then gives
# up reading the value), rather than end the run: a settings file can claim a 4 GiB string in a few bytes.
export ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=512${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$target" -seed=1 -runs="$runs" -max_len=4096 -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$PWD/$(basename "$target")-" "$scratch" "$corpus"
