#!/bin/sh
# Runs every fuzzer of a fuzz build at once for the same number of seconds
# and prints one table: target, executions, coverage (libFuzzer's cov:) and
# findings. The seed corpora are only read: new corpus entries go to a
# scratch directory of the build, and what makes a target fail is kept in
# its findings directory (both under BUILD/fuzz-run/).
# Usage: fuzz/run.sh BUILD SECONDS
set -eu
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
run=$build/fuzz-run
mkdir -p "$run"
# Each target works in a private directory of its own; whatever it might
# still write by a relative name lands here, not in the repository.
cd "$run"

# The targets' private directories go to memory where there is some.
tmp=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm

pids=""
for fuzzer in "$build"/fuzzers/fuzz_*; do
  t=${fuzzer##*/fuzz_}
  mkdir -p "$run/scratch/$t" "$run/findings/$t"
  TMPDIR=$tmp "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$run/findings/$t/" "$run/scratch/$t" "$here/corpus/$t" \
    >"$run/$t.log" 2>&1 &
  pids="$pids $!"
done
echo "Fuzzing $(echo $pids | wc -w) targets for $seconds seconds each, in parallel ..."
for pid in $pids; do wait "$pid" || true; done

found=0
printf '%-14s %12s %8s  %s\n' target executions coverage findings
for fuzzer in "$build"/fuzzers/fuzz_*; do
  t=${fuzzer##*/fuzz_}
  log=$run/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | sed 's/cov: //')
  files=$(cd "$run/findings/$t" && ls 2>/dev/null | tr '\n' ' ')
  [ -n "$files" ] && found=1
  printf '%-14s %12s %8s  %s\n' "$t" "${execs:-?}" "${cov:-?}" \
    "${files:+$run/findings/$t/: }${files:-none}"
done
echo "Logs: $run/TARGET.log"
exit $found
