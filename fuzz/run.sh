#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for a while.
#
#   fuzz/run.sh SECONDS [TARGET...]     e.g. fuzz/run.sh 30, fuzz/run.sh 600 mesh palette
#
# Targets are fuzz/NAME_fuzz.cpp; each starts from its committed seeds in
# fuzz/corpus/NAME/ and keeps what it finds in build-fuzz/corpus/NAME/ (the
# committed seeds are never written). FUZZ_JOBS=N runs N targets at a time
# (default 1). A finding stops that target with its crash file in
# build-fuzz/findings/ and makes the script fail. Each target's executions
# and coverage are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
dir=build-fuzz
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
fi

CXX=${FUZZ_CXX:-clang++} cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORPALINE_FUZZ=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fuzz_targets >/dev/null

mkdir -p "$dir/findings" "$dir/logs"
run_one() {
  local name=$1
  mkdir -p "$dir/corpus/$name"
  # -timeout: one input taking 10 s is a hang; -rss_limit_mb: a bound on memory.
  if "$dir/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/findings/${name}-" "$dir/corpus/$name" "fuzz/corpus/$name" \
      >"$dir/logs/$name.log" 2>&1; then
    echo ok >"$dir/logs/$name.result"
  else
    echo failed >"$dir/logs/$name.result"
  fi
}

jobs=${FUZZ_JOBS:-1}
for name in "${targets[@]}"; do
  [ -f "fuzz/${name}_fuzz.cpp" ] || { echo "no fuzz target $name" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" &
done
wait

failed=0
for name in "${targets[@]}"; do
  log="$dir/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)
  corpus=$(ls "$dir/corpus/$name" | wc -l)
  printf '%-14s %s  %10s runs  %s  corpus %s\n' "$name" "$(cat "$dir/logs/$name.result")" "${runs:-?}" "${cov:-cov: ?}" "$corpus"
  if [ "$(cat "$dir/logs/$name.result")" != ok ]; then
    failed=1
    tail -40 "$log" >&2
  fi
done
exit $failed
