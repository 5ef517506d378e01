#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   normal   the GCC build: all tests, and each benchmark briefly as a smoke check
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer, no recovery: all tests
#   tsan     ThreadSanitizer: the tests labelled "threads"
#   fuzz     clang + libFuzzer: each fuzz target for a short fixed time
# With no argument every stage runs; name stages to run only those.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(normal asan tsan fuzz)
FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
passed=0
failed=0
summary=()
times=()

# Runs ctest and adds its counts to the totals.
run_ctest() {
  local dir="$1"; shift
  local log="$dir/ctest.log" rc=0
  ${CTEST_PREFIX:-} ctest --test-dir "$dir" --output-on-failure -j "$TAVO_JOBS" --timeout 600 "$@" 2>&1 | tee "$log" || rc=$?
  local line total nfail
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -n "$line" ]; then
    nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - nfail))
    failed=$((failed + nfail))
  elif [ $rc -ne 0 ]; then
    failed=$((failed + 1))
  fi
  summary+=("$(basename "$dir"): ${line:-no tests}")
  return $rc
}

# With TAVO_PRUNE_BUILDS=1 (CI) a build is deleted once its tests have run
# (the normal one but its fuzz seeds), so the disk holds one build at a time.
prune_build() {
  [ "${TAVO_PRUNE_BUILDS:-0}" = 1 ] || return 0
  tavo_log "removing $1"
  rm -rf "$1"
}

status=0
tavo_install_packages

for stage in "${stages[@]}"; do
  stage_start=$SECONDS
  case "$stage" in
  normal)
    tavo_build "$TAVO_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_WERROR=ON
    run_ctest "$TAVO_ROOT/build" || status=1
    for b in "$TAVO_ROOT"/build/bench/bench_*; do
      [ -x "$b" ] || continue
      tavo_log "benchmark smoke: $(basename "$b")"
      "$b" --benchmark_min_time=0.01 >/dev/null || { echo "benchmark failed: $b"; status=1; failed=$((failed + 1)); }
    done
    # The fuzz stage seeds its corpora from this build: only those stay.
    if [ "${TAVO_PRUNE_BUILDS:-0}" = 1 ]; then
      tavo_log "removing $TAVO_ROOT/build but its fuzz seeds"
      find "$TAVO_ROOT/build" -mindepth 1 -maxdepth 1 ! -name fuzzseeds -exec rm -rf {} +
    fi
    ;;
  asan)
    tavo_build "$TAVO_ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTAVO_SANITIZE=address,undefined -DTAVO_BENCH=OFF -DTAVO_DEBUG_LINES=ON
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
    LSAN_OPTIONS="suppressions=$TAVO_ROOT/scripts/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      run_ctest "$TAVO_ROOT/build-asan" || status=1
    prune_build "$TAVO_ROOT/build-asan"
    ;;
  tsan)
    tavo_build "$TAVO_ROOT/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_SANITIZE=thread -DTAVO_BENCH=OFF -DTAVO_DEBUG_LINES=ON
    # This kernel's address-space randomisation can collide with TSan's fixed map.
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" CTEST_PREFIX="setarch $(uname -m) -R" \
      run_ctest "$TAVO_ROOT/build-tsan" -L threads || status=1
    prune_build "$TAVO_ROOT/build-tsan"
    ;;
  fuzz)
    CC=clang CXX=clang++ TAVO_BUILD_ONLY='^fuzz_' tavo_build "$TAVO_ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DTAVO_FUZZ=ON -DTAVO_TESTS=OFF -DTAVO_SANITIZE=address,undefined -DTAVO_DEBUG_LINES=ON
    # Each target is one process on one core: up to TAVO_JOBS fuzz at once,
    # each writing its own log and outcome, read back in name order.
    fuzz_one() {
      local f=$1 name=$2 corpus="$TAVO_ROOT/build-fuzz/corpus/$2" s
      mkdir -p "$corpus"
      local dirs=("$corpus")
      for s in "$TAVO_ROOT/fuzz/corpus/$name" "$TAVO_ROOT/build/fuzzseeds/$name"; do [ -d "$s" ] && dirs+=("$s"); done
      if "$f" -max_total_time="$FUZZ_SECONDS" -artifact_prefix="$TAVO_ROOT/build-fuzz/crash-$name-" "${dirs[@]}" \
        >"$TAVO_ROOT/build-fuzz/$name.log" 2>&1; then
        echo ok >"$TAVO_ROOT/build-fuzz/$name.outcome"
      else
        echo failed >"$TAVO_ROOT/build-fuzz/$name.outcome"
      fi
    }
    names=()
    for f in "$TAVO_ROOT"/build-fuzz/fuzz/fuzz_*; do
      [ -x "$f" ] || continue
      name=$(basename "$f"); name=${name#fuzz_}
      names+=("$name")
      rm -f "$TAVO_ROOT/build-fuzz/$name.outcome"
      while [ "$(jobs -rp | wc -l)" -ge "$TAVO_JOBS" ]; do wait -n || true; done
      tavo_log "fuzzing $name for ${FUZZ_SECONDS}s"
      fuzz_one "$f" "$name" &
    done
    wait
    for name in "${names[@]}"; do
      if [ "$(cat "$TAVO_ROOT/build-fuzz/$name.outcome" 2>/dev/null)" = ok ]; then
        passed=$((passed + 1))
      else
        tail -40 "$TAVO_ROOT/build-fuzz/$name.log"
        echo "fuzz target $name failed; keep the crash input under fuzz/corpus/$name/"
        failed=$((failed + 1)); status=1
      fi
    done
    ;;
  *)
    echo "unknown stage: $stage" >&2
    exit 2
    ;;
  esac
  times+=("$(printf '%-7s %4d:%02d' "$stage" $(((SECONDS - stage_start) / 60)) $(((SECONDS - stage_start) % 60)))")
done

printf '%s\n' "${summary[@]}"
echo "stage times (build and run, minutes:seconds):"
printf '  %s\n' "${times[@]}"
echo "  total   $(printf '%4d:%02d' $((SECONDS / 60)) $((SECONDS % 60)))"
echo "total: $passed passed, $failed failed"
exit $status
