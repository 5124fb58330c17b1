#!/usr/bin/env bash
# Builds and runs the benchmarks, then prints one table of our figures beside their
# baselines. Usage: scripts/run-bench.sh [name ...], a name being what stands between px_
# and _bench (kernels, png, ...); no name runs every bench/*_bench.cpp.
#
# Each native benchmark reports its pairs as Google Benchmark counters:
#   vs_<baseline>     the baseline's time divided by ours for the same work (above 1: ours
#                     is faster);
#   <baseline>_ms     the baseline's time in milliseconds (optional);
#   ours_ms           our time as the ratio counts it (optional; else the benchmark's own
#                     time per iteration); a baseline named <tool>_<clock> pairs with
#                     ours_<clock>_ms when that is reported;
# any other counter is shown in the last column.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${PX_BUILD_DIR:-$top/build}
native=$build/native
out=$build/bench
mkdir -p "$out"
# The generated 12-megapixel photos are made once for the whole run and linked into each
# bench's own folder (bench/browser_thumbnail_common.h); the native thumbnail bench keeps its
# folder beside them, on the same file system.
export PX_BENCH_PHOTO_STORE=$out/photos
export PX_BENCH_DIR=${PX_BENCH_DIR:-$out/browser_thumbnail-files}
mkdir -p "$PX_BENCH_PHOTO_STORE"
# The default run keeps to about ten minutes on 8 cores. PX_BENCH_FULL=1 takes the longer
# forms: 200 photos rather than 100 for the thumbnail rates, every batch case over all 40
# photos (by default the cases whose files take seconds each convert a few, and the PNG
# output case runs only then), folders of 10,000 small files rather than 5,000 for the
# refresh's per-file time and the view's first row, the painter's and the viewer start's own
# numbers of repeats, and the batch latency opens over 200 files rather than 48.
full=${PX_BENCH_FULL:-0}
export PX_BENCH_FULL=$full
folder=5000
if [ "$full" = 1 ]; then
  export PX_BENCH_FILES=${PX_BENCH_FILES:-200}
  folder=10000
else
  export PX_BENCH_FILES=${PX_BENCH_FILES:-100}
fi
# The processor that the one-core timings share (the native batch case with its tools, the
# filters on one thread beside vips, the program's batch under Wine): the last one this script
# may use.
export PX_BENCH_CORE=${PX_BENCH_CORE:-$(taskset -pc $$ | grep -oE '[0-9]+$')}

names=("$@")
if [ ${#names[@]} = 0 ]; then
  for source in "$top"/bench/*_bench.cpp; do
    base=$(basename "$source" .cpp)
    names+=("${base%_bench}")
  done
fi

# A name may have only a Windows harness (bench/<name>_winbench.cpp, below).
targets=()
for name in "${names[@]}"; do
  if [ -f "$top/bench/${name}_bench.cpp" ]; then
    targets+=("px_${name}_bench")
  elif [ ! -f "$top/bench/${name}_winbench.cpp" ]; then
    echo "run-bench: no bench/${name}_bench.cpp or bench/${name}_winbench.cpp" >&2
    exit 2
  fi
done

if [ ${#targets[@]} -gt 0 ]; then
  if ! grep -q '^build px_' "$native/build.ninja" 2>/dev/null; then
    echo "run-bench: the native tree has no benchmark targets (is libbenchmark-dev installed?)" >&2
    exit 1
  fi
  echo "== building ${targets[*]}"
  cmake --build "$native" --target "${targets[@]}" || exit 1
fi

status=0
jsons=()
run_native() {  # name json log [benchmark option...]
  local name=$1 json=$2 log=$3
  shift 3
  rm -f "$json"
  if ! "$native/bin/px_${name}_bench" "$@" --benchmark_out="$json" --benchmark_out_format=json >"$log" 2>&1; then
    echo "run-bench: px_${name}_bench failed; its output:" >&2
    tail -n 20 "$log" >&2
    status=1
  fi
  [ -s "$json" ] && jsons+=("$json")
}
# The batch bench's one-core case is timed apart, right before the program's own batch under
# Wine on the same processor (run_batch_harness), so that the load the machine has then falls
# on both; it runs after the rest of its bench where no harness follows.
one_core_case=BM_BatchPhotosLongSide800
one_core_pending=0
run_one_core_case() {
  local started=$SECONDS
  echo "== px_batch_convert_bench $one_core_case (console output in build/bench/batch_convert.one_core.log)"
  run_native batch_convert "$out/batch_convert.one_core.json" "$out/batch_convert.one_core.log" \
    --benchmark_filter="^$one_core_case"
  echo "   $((SECONDS - started)) s"
  one_core_pending=0
}
for name in "${names[@]}"; do
  [ -f "$top/bench/${name}_bench.cpp" ] || continue
  log=$out/${name}.log
  echo "== px_${name}_bench (console output in ${log#"$top"/})"
  started=$SECONDS
  if [ "$name" = batch_convert ]; then
    run_native "$name" "$out/$name.json" "$log" --benchmark_filter="-^$one_core_case"
    one_core_pending=1
  else
    run_native "$name" "$out/$name.json" "$log"
  fi
  echo "   $((SECONDS - started)) s"
done

# The Windows harnesses (bench/*_winbench.cpp) time the same work, and what only the Windows
# program does, under Wine, which needs a kernel that runs 32-bit programs. A named benchmark
# brings its own harness along; a whole run takes every harness.
winbench=()
if [ $# = 0 ]; then
  for source in "$top"/bench/*_winbench.cpp; do
    winbench+=("$(basename "$source" .cpp)")
  done
else
  for name in "${names[@]}"; do
    [ -f "$top/bench/${name}_winbench.cpp" ] && winbench+=("${name}_winbench")
  done
fi
# A harness's arguments: most take the folder for their files, the photo harnesses also how
# many 12-megapixel photos to make, the painter's and the viewer start's how many times to
# repeat (by default fewer than their own defaults: their means and fastest hold still at that),
# and the batch harness is run twice (below). The folders of 50,000 files take longer than the
# rest of a run: they are made and timed only with PX_BENCH_LARGE=1. Without it the folder-size
# ratio of the refresh is that of 5,000 files (10,000 with PX_BENCH_FULL=1) to 1,000, and the
# view's memory and window counts at 50,000 files are left out.
winbench_args() {
  local large= many=0
  [ "${PX_BENCH_LARGE:-0}" = 1 ] && large=50000 many=50000
  case $1 in
    single_view_paint_winbench) [ "$full" = 1 ] || echo 8 ;;
    viewer_start_winbench) if [ "$full" = 1 ]; then echo "Z:$2"; else echo "Z:$2" 3; fi ;;
    browser_thumbnail_winbench) echo "Z:$2" "$PX_BENCH_FILES" ;;
    thumbnail_build_winbench) echo "Z:$2" "$PX_BENCH_FILES" 1000 $folder $large ;;
    thumbnail_view_winbench) echo "Z:$2" $folder $many "$PX_BENCH_FILES" ;;
    *) echo "Z:$2" ;;
  esac
}
# The batch harness: first the user's batch on a machine with one core, 40 photos to a long
# side of 800 with the whole Wine process on the processor where the native batch case ran
# the same photos beside vipsthumbnail and mogrify, the fastest of three runs; then, on every
# processor, the other view's thumbnail latency while a full-size run of the same photos goes
# on. The one-core run's outputs are then set beside the other sides' (bench/batch_quality.py).
run_batch_harness() {  # program log
  local files=$out/batch_convert_winbench-files small=48
  [ "$full" = 1 ] && small=200
  mkdir -p "$files" "$files-latency"
  taskset -c "$PX_BENCH_CORE" "$top/scripts/wine-run.sh" "$1" "Z:$files" 40 800 0 3 >"$2" 2>&1 || return 1
  "$top/scripts/wine-run.sh" "$1" "Z:$files-latency" 40 0 $small >>"$2" 2>&1 || return 1
  echo >>"$2"
  /usr/bin/python3 "$top/bench/batch_quality.py" "$PX_BENCH_PHOTO_STORE" "$out/batch_convert.one_core.json" \
    "$2" wine="$files/batchout" native="$out/batch_convert-out/native" \
    vipsthumbnail="$out/batch_convert-out/vipsthumbnail" mogrify="$out/batch_convert-out/mogrify" >>"$2" 2>&1
}
# Where the machine runs no 32-bit programs, the harnesses of the 64-bit build of the same
# sources run under 64-bit Wine instead.
wintree=win32
"$top/scripts/can-run-32bit.sh" || wintree=win64
winlogs=()
if [ ${#winbench[@]} -gt 0 ]; then
  if ! command -v wine >/dev/null; then
    echo "== skipped: ${winbench[*]} (Wine is not installed)"
  elif [ ! -f "$build/$wintree/build.ninja" ]; then
    echo "== skipped: ${winbench[*]} (no $wintree tree; make bench sets it up)"
  elif cmake --build "$build/$wintree" --target "${winbench[@]}"; then
    for harness in "${winbench[@]}"; do
      [ "$harness" = batch_convert_winbench ] && [ $one_core_pending = 1 ] && run_one_core_case
      log=$out/$harness.log
      program=$build/$wintree/bin/$harness.exe
      echo "== $harness under Wine, $wintree build (output in ${log#"$top"/})"
      mkdir -p "$out/$harness-files"
      started=$SECONDS
      if [ "$harness" = batch_convert_winbench ]; then
        run_batch_harness "$program" "$log" || status=1
      else
        # shellcheck disable=SC2046 # the arguments hold no blanks
        "$top/scripts/wine-run.sh" "$program" $(winbench_args "$harness" "$out/$harness-files") \
          >"$log" 2>&1 || status=1
      fi
      echo "   $((SECONDS - started)) s"
      winlogs+=("$log")
    done
  else
    status=1
  fi
fi

[ $one_core_pending = 1 ] && run_one_core_case

echo
python3 - "${jsons[@]}" <<'EOF' || status=1
import json
import os
import re
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}
rows = []
# A bench timed in parts (name.part.json) shows as one.
for path in sorted(sys.argv[1:], key=lambda p: os.path.basename(p).split(".")[0]):
    bench = os.path.basename(path).split(".")[0]
    with open(path) as f:
        data = json.load(f)
    for b in data.get("benchmarks", []):
        # The run settings Google Benchmark appends (iterations:3, min_time:2.000, real_time)
        # say how it was timed, not what.
        parts = b.get("name", "?").split("/")
        name = "/".join(p for p in parts[:1] + [p for p in parts[1:] if not re.match(
            r"(iterations|min_time|repeats|threads):|(real|manual|process)_time$", p)])
        if b.get("label"):
            name += " " + b["label"]
        if b.get("error_occurred"):
            rows.append([bench, name, "-", "error", "-", "-", b.get("error_message", "")])
            continue
        skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
                "iterations", "real_time", "cpu_time", "time_unit", "family_index",
                "per_family_instance_index", "label", "aggregate_name", "aggregate_unit",
                "bytes_per_second", "items_per_second", "error_occurred", "error_message"}
        counters = {k: v for k, v in b.items() if k not in skip and isinstance(v, (int, float))}
        own_ms = b.get("real_time", 0) * UNIT_MS.get(b.get("time_unit", "ns"), 1e-6)
        baselines = sorted(k[3:] for k in counters if k.startswith("vs_"))
        used = {"ours_ms"}
        other = []
        for k in sorted(counters):
            if k.startswith("vs_") or k.startswith("ours_"):
                continue
            if k.endswith("_ms") and k[:-3] in baselines:
                continue
            other.append("%s=%.4g" % (k, counters[k]))
        if not baselines:
            rows.append([bench, name, "%.1f" % counters.get("ours_ms", own_ms), "-", "-", "-",
                         " ".join(other)])
            continue
        for base in baselines:
            ours = counters.get("ours_ms", own_ms)
            if "_" in base:
                clock = base.rsplit("_", 1)[1]
                ours = counters.get("ours_%s_ms" % clock, ours)
            theirs = counters.get(base + "_ms")
            ratio = counters["vs_" + base]
            rows.append([bench, name, "%.1f" % ours, base,
                         "%.1f" % theirs if theirs is not None else "-",
                         "%.2f" % ratio if ratio > 0 else "-", " ".join(other)])
            other = []

head = ["bench", "benchmark", "ours ms", "baseline", "baseline ms", "baseline/ours", "other"]
widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
right = {2, 4, 5}
def line(r):
    cells = [str(c).rjust(widths[i]) if i in right else str(c).ljust(widths[i]) for i, c in enumerate(r)]
    return "  ".join(cells).rstrip()
print(line(head))
print(line(["-" * w for w in widths]))
for r in rows:
    print(line(r))
print("baseline/ours: the baseline's time divided by ours; above 1, ours is faster.")
EOF
# The Xvfb that wine-run.sh starts for a harness ends with it, and Wine's own processes
# report the lost display on their way out.
for log in "${winlogs[@]}"; do
  echo
  echo "$(basename "$log" .log) under Wine:"
  grep -v '^X connection to .* broken' "$log"
done
echo
echo "the whole run took $SECONDS s"
exit $status
