#!/usr/bin/env bash
# What optimize=1 and lod=3 give against the designed export: draw calls, cache
# misses per triangle (16-vertex FIFO), export time (median of the runs) and file
# size, for the 20,000-mesh scene (50 triangles each, 500 materials), a shuffled
# 150x150 grid and the 1M-triangle grid; then the time per frame of the 20,000-mesh
# scene before and after optimize=1 in an osgViewer window on Xvfb (bench_frames).
#
#   bench/realtime.sh [--build DIR] [--runs N] [--frames N] [--no-viewer]
#
# DIR holds bin/osghost, bin/make_model, bin/make_scene and bin/bench_frames (default:
# build). A benchmark, not a test: run one at a time.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
runs=3
frames=200
viewer=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    --no-viewer) viewer=0; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "realtime.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
bin="$build/bin"
for tool in "$bin/osghost" "$bin/make_model" "$bin/make_scene" /usr/bin/time; do
  [ -x "$tool" ] || { echo "realtime.sh: missing $tool (build first; scripts/setup.sh installs time)" >&2; exit 2; }
done

work="$(mktemp -d)"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"  # the plug-in's run log lands here
"$bin/make_scene" meshes 20000 50 500 meshes.obj
"$bin/make_model" --shuffle 45000 shuffled.obj
"$bin/make_model" 1000000 grid.obj

# One row: the median wall time of the runs of `osghost export FLAGS MODEL OUT`, the
# output's size, its draw calls (the summary's geometries, or optimize's line) and
# what lod and optimize said.
row() {
  local name="$1" model="$2" out="$3"; shift 3
  local times=()
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e" -o time.txt "$bin/osghost" export "$@" "$model" "$out" > summary.txt
    times+=("$(cat time.txt)")
  done
  local median
  median="$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")"
  local bytes geometries
  bytes="$(stat -c %s "$out")"
  geometries="$(sed -n 's/^  geometries: *//p' summary.txt)"
  printf '%-22s %-24s %6s s %8.1f MB  %6s geometries\n' "$name" "${*:-(designed)}" "$median" \
    "$(echo "$bytes / 1048576" | bc -l)" "$geometries"
  sed -n 's/^  \(optimize\|lod\): *\(.*\)/                        \1: \2/p' summary.txt
}

echo "export (osghost export, .osgb, median of $runs runs)"
row "20,000 meshes" meshes.obj meshes.osgb
row "20,000 meshes" meshes.obj meshes-optimized.osgb --optimize
row "shuffled 150x150 grid" shuffled.obj shuffled.osgb
row "shuffled 150x150 grid" shuffled.obj shuffled-optimized.osgb --optimize
row "1M-triangle grid" grid.obj grid.osgb
row "1M-triangle grid" grid.obj grid-optimized.osgb --optimize
row "1M-triangle grid" grid.obj grid-lod.osgb --lod 3
row "1M-triangle grid" grid.obj grid-lod-optimized.osgb --lod 3 --optimize

[ "$viewer" = 1 ] || exit 0
if [ ! -x "$bin/bench_frames" ] || ! command -v Xvfb > /dev/null; then
  echo "realtime.sh: no bench_frames or Xvfb: the frame times are left out" >&2
  exit 0
fi
# The first display without a server, ready once its socket is there.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
echo "frames (bench_frames on Xvfb :$display, Mesa's software GL, 1024x768, $frames frames after 20)"
for f in meshes.osgb meshes-optimized.osgb; do DISPLAY=":$display" "$bin/bench_frames" "$f" "$frames"; done
