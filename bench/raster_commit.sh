#!/usr/bin/env bash
# bench/raster_commit.sh [COMMIT] [ROUNDS] [CPU]: today's rasterizer driver
# (build/, as test.sh builds it) beside the driver of an earlier commit,
# drawn in one program frame by frame in turn (raster_commit.cpp). The
# default commit is the last before the block loops; ROUNDS frames of each
# path (201), on processor CPU alone (3) where taskset is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:-9afc6b3}
rounds=${2:-201}
cpu=${3:-3}
lib="$root/build/drivers/soft/libplxdrv_static.a"
[ -f "$lib" ] || { echo "build the project first (no $lib)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The earlier driver's sources, its own namespace, its entry points renamed.
git -C "$root" archive "$commit" drivers | tar -x -C "$work"
flags=(-DPLX_STATIC=1 -DNDEBUG -ffp-contract=off -fno-fast-math -std=c++20)
for src in "$work"/drivers/soft/plx_*.cpp; do
  opt=-O2
  [ "$(basename "$src")" = plx_fast.cpp ] && opt=-O3
  c++ "${flags[@]}" "$opt" -I"$work" -Dplx=plx_then -c "$src" -o "$work/$(basename "$src" .cpp).o"
done
ld -r "$work"/plx_*.o -o "$work/then.o"
nm --defined-only -g "$work/then.o" | awk '$3 ~ /^PLXDRV_/ { print $3, "THEN_" $3 }' > "$work/names"
objcopy --redefine-syms="$work/names" "$work/then.o"
c++ "${flags[@]}" -O2 -I"$root" "$root/bench/raster_commit.cpp" "$root/bench/raster_commit_then.cpp" "$work/then.o" \
  "$lib" -lpthread -o "$work/compare"
echo "today ($(git -C "$root" rev-parse --short HEAD)) beside $commit, $rounds frames each"
if command -v taskset >/dev/null; then
  taskset -c "$cpu" "$work/compare" "$rounds"
else
  "$work/compare" "$rounds"
fi
