#!/usr/bin/env bash
# How the export's cost grows with the scene: generates series of scenes (many
# meshes, many sets on one mesh, instances, nesting depth and file size, in each
# format a reader takes: OBJ, COLLADA for Assimp's readers, Maya ASCII; OBJ cannot
# share a shape or nest, so it has no instance or depth series; a production-like
# scene; and in Maya ASCII alone, many nodes of one name under different parents and
# UVs set in overlapping chunks, which a reader that searched would make quadratic),
# exports each with `osghost export --verbose` to .osg and .osgb, and prints per
# series the medians of osghost's phase times, wall time and peak memory, the import
# and export phases' cost per item, and osgconv's wall time and peak memory where it
# reads the scene (it cannot read .ma). A second table puts the import beside what
# reading the file and parsing its numbers take on this machine, and the export
# beside writing and syncing as many bytes as it wrote (bin/phase_limits; one core).
# 100,000 objects in one OBJ and 20,000 meshes of 500 materials are held to targets
# beside osgconv, a 1M-triangle Maya ASCII mesh's peak memory to the same mesh's as
# OBJ. Ends with compare.sh on a 1M-triangle grid. A benchmark, not a test.
#
#   bench/scale.sh [--build DIR] [--runs N] [--quick] [--only SERIES]
#
# DIR holds bin/osghost, bin/make_scene and bin/make_model (default: build), and
# bin/phase_limits, without which the second tables are left out; N runs per figure
# (default 3), but one only when its first run takes over a minute, where noise
# matters little; --quick uses small sizes and one run, for a smoke check; SERIES
# (meshes, sets, instances, depth, mesh for file size, production, namesakes,
# uvchunks or grid) runs those series alone, in every format; with a format
# (meshes.ma, depth.dae) in that one only, and a format alone (.ma) runs all its
# series.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
runs=3
quick=0
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --quick) quick=1; runs=1; shift ;;
    --only) only="$2"; shift 2 ;;
    -h|--help) sed -n '2,27p' "$0"; exit 0 ;;
    *) echo "scale.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

osghost="$build/bin/osghost"
make_scene="$build/bin/make_scene"
phase_limits="$build/bin/phase_limits"
for tool in "$osghost" "$make_scene" /usr/bin/time "$(command -v osgconv || true)"; do
  if [ -z "$tool" ] || [ ! -x "$tool" ]; then
    echo "scale.sh: missing ${tool:-osgconv} (build first; scripts/setup.sh installs osgconv and time)" >&2
    exit 2
  fi
done

if [ ! -x "$phase_limits" ]; then
  echo "scale.sh: no $phase_limits (an older build?): the phases are not put beside the machine's limits" >&2
  phase_limits=""
fi

# Assimp's COLLADA reader recurses once per nesting level, which overflows the usual
# 8 MiB stack near 10,000 levels; peak memory counts only the pages used, so a
# larger limit does not change the figures.
ulimit -s 262144 2>/dev/null || ulimit -s "$(ulimit -Hs)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"  # the plug-in's run log lands here

# Median of each column of file $1, on one line.
medians() {
  local columns; columns="$(awk '{ print NF; exit }' "$1")"
  for ((c = 1; c <= columns; c++)); do
    sort -g -k"$c","$c" "$1" | awk -v c="$c" '{ v[NR] = $c } END { printf "%s ", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  done
  echo
}

# One run of osghost: "import_s export_s readback_s wall_s peak_KiB", or nothing
# when the export fails (its last message goes to stderr).
run_osghost() {
  local scene="$1" format="$2"
  if ! /usr/bin/time -f "%e %M" -o time.txt "$osghost" export --verbose "$scene" "out.$format" > /dev/null 2> err.txt; then
    echo "scale.sh: osghost failed on $(basename "$scene") .$format: $(grep -v '^osghost: [a-z -]*: [0-9.]* ms$' err.txt | tail -1)" >&2
    return
  fi
  awk '/^osghost: (import|export|read-back): [0-9.]+ ms$/ { ms[$2] = $3 }
       END { printf "%.3f %.3f %.3f ", ms["import:"] / 1000, ms["export:"] / 1000, ms["read-back:"] / 1000 }' err.txt
  cat time.txt
}

# One run of osgconv: "wall_s peak_KiB", or nothing when it fails.
run_osgconv() {
  local scene="$1" format="$2"
  /usr/bin/time -f "%e %M" -o time.txt osgconv "$scene" "conv.$format" > /dev/null 2>&1 && cat time.txt
}

# The machine's limits for the scene $1 and an output of $2 bytes:
# "in_bytes out_bytes read_s parse_s write_s", or nothing without phase_limits.
run_limits() {
  local scene="$1" out_bytes="$2" limits
  [ -n "$phase_limits" ] || return 0
  limits="$("$phase_limits" "$scene" "$out_bytes" "$work/limits.bin")" || return 0
  echo "$(stat -c %s "$scene") $out_bytes $(echo "$limits" | cut -d' ' -f1-3)"
}

# Appends to $rows one line per format for the scene $2 of size $1:
# "size format import export readback wall peakKiB convWall convPeakKiB inBytes
# outBytes read parse write" (medians; "-" where a tool failed or was not asked to run).
measure() {
  local size="$1" scene="$2" with_osgconv="$3" format i
  for format in osg osgb; do
    : > host.txt; : > conv.txt; : > limits.txt
    for ((i = 0; i < runs; i++)); do  # taking turns, so that all see the same load
      run_osghost "$scene" "$format" >> host.txt
      if [ -f "out.$format" ]; then run_limits "$scene" "$(stat -c %s "out.$format")" >> limits.txt; fi
      if [ "$with_osgconv" = 1 ]; then run_osgconv "$scene" "$format" >> conv.txt || true; fi
      rm -f "out.$format" "conv.$format" "out.$format.log" Maya_osg_plugin.log  # the run log grows with every run
      awk '$4 > 60 { long = 1 } END { exit !long }' host.txt && break
    done
    local host="- - - - -" conv="- -" limits="- - - - -"
    [ -s host.txt ] && host="$(medians host.txt)"
    [ -s conv.txt ] && conv="$(medians conv.txt)"
    [ -s limits.txt ] && limits="$(medians limits.txt)"
    echo "$size $format $host $conv $limits" >> "$rows"
  done
}

# Prints the table of $rows for items called $1; the cost per item is the import's
# or the export phase's time beyond the smallest scene's, per item beyond its count,
# so that the fixed cost of a run does not count. A series without osgconv figures
# (a format it cannot read) shows "-" for them and is held to no ratio. $2 (optional) is the size whose ratios to
# osgconv are held to the targets $3 (wall, .osg), $4 (wall, .osgb) and $5 (memory;
# "-" or none: no target). Then, where phase_limits ran, the import beside reading
# and parsing the file, and the export beside writing its bytes: imp_x and exp_x are
# how many times the limit each phase takes.
table() {
  awk -v unit="$1" -v at="${2:-}" -v wosg="${3:-}" -v wosgb="${4:-}" -v mem="${5:-}" '
    function judge(label, value, target) {
      printf "  %-44s %8.3f  target <= %-5s %s\n", label, value, target, value <= target ? "PASS" : "MISS"
    }
    { line[NR] = $0 }
    $3 != "-" && !($2 in n0) { n0[$2] = $1; t0[$2] = $4; i0[$2] = $3 }
    END {
      printf "%8s %-4s %8s %8s %8s %8s %8s %11s %11s %8s %8s %6s %6s\n", "size", "fmt", "import_s", "export_s",
             "readbk_s", "wall_s", "peak_MiB", "imp_us/" unit, "us/" unit, "conv_s", "conv_MiB", "wall_x", "mem_x"
      for (r = 1; r <= NR; r++) {
        split(line[r], v, " ")
        f = v[2]; per = "-"; iper = "-"; wx = "-"; mx = "-"
        if (v[3] != "-" && v[1] > n0[f]) {
          per = sprintf("%.1f", (v[4] - t0[f]) * 1e6 / (v[1] - n0[f]))
          if (!(f in lo) || per + 0 < lo[f]) lo[f] = per + 0
          if (!(f in hi) || per + 0 > hi[f]) hi[f] = per + 0
          iper = sprintf("%.1f", (v[3] - i0[f]) * 1e6 / (v[1] - n0[f]))
          if (!(f in ilo) || iper + 0 < ilo[f]) ilo[f] = iper + 0
          if (!(f in ihi) || iper + 0 > ihi[f]) ihi[f] = iper + 0
        }
        if (v[3] != "-" && v[8] != "-" && v[8] > 0 && v[9] > 0) {
          wx = sprintf("%.2f", v[6] / v[8]); mx = sprintf("%.2f", v[7] / v[9])
        }
        printf "%8s %-4s %8s %8s %8s %8s %8s %11s %11s %8s %8s %6s %6s\n", v[1], f, v[3], v[4], v[5], v[6],
               v[7] == "-" ? "-" : sprintf("%.1f", v[7] / 1024), iper, per, v[8],
               v[9] == "-" ? "-" : sprintf("%.1f", v[9] / 1024), wx, mx
        if (v[1] == at && wx != "-") {
          target[r] = f; wall[r] = wx; memory[r] = mx
        }
      }
      split("osg osgb", formats)
      for (k = 1; k <= 2; k++) {
        f = formats[k]
        if (!(f in lo)) continue
        if (lo[f] > 0) judge("export us/" unit ", largest / smallest, ." f, hi[f] / lo[f], 1.5)
        else printf "  export us/%s, .%s: not measurable, the times are within noise\n", unit, f
      }
      # The import is the same for both formats; no target, a figure to watch.
      if ("osg" in ilo) {
        if (ilo["osg"] > 0) printf "  %-44s %8.3f\n", "import us/" unit ", largest / smallest", ihi["osg"] / ilo["osg"]
        else printf "  import us/%s: not measurable, the times are within noise\n", unit
      }
      for (r = 1; r <= NR; r++) {
        if (!(r in target)) continue
        judge("wall / osgconv at size " at ", ." target[r], wall[r], target[r] == "osg" ? wosg : wosgb)
        if (mem != "" && mem != "-") judge("peak memory / osgconv at size " at ", ." target[r], memory[r], mem)
      }
      limits = 0
      for (r = 1; r <= NR; r++) {
        split(line[r], v, " ")
        if (v[3] == "-" || v[12] == "-") continue
        if (!limits++)
          printf "  %8s %-4s %8s %8s %8s %8s %6s %8s %8s %8s %6s\n", "size", "fmt", "in_MB", "read_s", "parse_s",
                 "import_s", "imp_x", "out_MB", "write_s", "export_s", "exp_x"
        least = v[12] + v[13]
        printf "  %8s %-4s %8.1f %8.4f %8.4f %8s %6s %8.1f %8.4f %8s %6s\n", v[1], v[2], v[10] / 1e6, v[12], v[13],
               v[3], (least > 0 ? sprintf("%.1f", v[3] / least) : "-"), v[11] / 1e6, v[14], v[4],
               (v[14] > 0 ? sprintf("%.1f", v[4] / v[14]) : "-")
      }
    }' "$rows"
}

# series TITLE UNIT OSGCONV_UP_TO "MAKE_SCENE ARGS with @ for the size" EXT SIZES...
# [-- TARGET_SIZE WALL_OSG WALL_OSGB MEMORY]: generates, measures and tabulates a
# series; the first word of its arguments, its extension or both (meshes.ma) name it
# for --only.
series() {
  local title="$1" unit="$2" conv_limit="$3" args="$4" ext="$5" size targets=()
  shift 5
  case "$only" in
    "" | "${args%% *}" | "${args%% *}.$ext" | ".$ext") ;;
    *) return 0 ;;
  esac
  rows="$work/rows.${args%% *}.$ext.txt"; : > "$rows"
  echo; echo "== $title"
  while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
    size="$1"; shift
    # shellcheck disable=SC2086  # the arguments are words on purpose
    "$make_scene" ${args//@/$size} "$work/scene.$ext"
    measure "$size" "$work/scene.$ext" "$([ "$size" -le "$conv_limit" ] && echo 1 || echo 0)"
    rm -f "$work"/scene.*
  done
  table "$unit" "${targets[@]}"
}

# Judges the peak memory of series $1 in format $2 against the same scenes in format
# $3, at size $4 (.osg), by the target $5; says nothing when either series did not run.
memory_between() {
  local a="$work/rows.$1.$2.txt" b="$work/rows.$1.$3.txt"
  [ -s "$a" ] && [ -s "$b" ] || return 0
  awk -v size="$4" -v target="$5" -v label="peak memory .$2 / .$3 at size $4, .osg" '
    FNR == NR { if ($1 == size && $2 == "osg") a = $7; next }
    $1 == size && $2 == "osg" { b = $7 }
    END {
      if (a == "" || a == "-" || b == "" || b == "-") { printf "  %s: not measured\n", label; exit }
      printf "\n  %-44s %8.3f  target <= %-5s %s\n", label, a / b, target, a / b <= target ? "PASS" : "MISS"
    }' "$a" "$b"
}

echo "osghost: $osghost; $runs run(s) per figure, medians; $(nproc) CPUs"
if [ "$quick" = 1 ]; then
  series "many meshes: N objects x 10 triangles, 1 material (OBJ)" mesh 1000000 "meshes @ 10 1" obj 100 300 1000
  series "many meshes: N objects x 10 triangles, 1 material (COLLADA)" mesh 1000000 "meshes @ 10 1" dae 100 300 1000
  series "many meshes: N objects x 10 triangles, 1 material (Maya ASCII)" mesh 0 "meshes @ 10 1" ma 100 300 1000
  series "many meshes: N objects x 50 triangles, 500 materials (OBJ)" mesh 1000000 "meshes @ 50 500" obj 500 1000 2000 -- 2000 0.35 0.35 0.8
  series "many sets: one mesh of 20,000 triangles in K materials (OBJ)" set 1000000 "sets 20000 @" obj 1 50 200
  series "many sets: one mesh of 20,000 triangles in K materials (COLLADA)" set 1000000 "sets 20000 @" dae 1 50 200
  series "many sets: one mesh of 20,000 triangles in K materials (Maya ASCII)" set 0 "sets 20000 @" ma 1 50 200
  series "instances: one shape of 200 triangles under I nodes (COLLADA)" instance 1000000 "instances @ 200" dae 1 100 1000
  series "instances: one shape of 200 triangles under I nodes (Maya ASCII)" instance 0 "instances @ 200" ma 1 100 1000
  series "depth: a chain of D nodes, 10 triangles at each (COLLADA)" level 1000000 "depth @ 10" dae 1 100 500
  series "depth: a chain of D nodes, 10 triangles at each (Maya ASCII)" level 0 "depth @ 10" ma 1 100 500
  series "file size: one mesh of T triangles (OBJ)" triangle 1000000 "mesh @" obj 1000 10000 30000
  series "file size: one mesh of T triangles (COLLADA)" triangle 1000000 "mesh @" dae 1000 10000 30000
  series "file size: one mesh of T triangles (Maya ASCII)" triangle 0 "mesh @" ma 1000 10000 30000
  memory_between mesh ma obj 30000 2
  series "production-like: N meshes x 50 triangles, 50 materials, a fifth instanced (COLLADA)" mesh 1000000 "production @ 50 50" dae 1000
  series "namesakes: N groups, each holding a node \"leaf\" of 10 triangles (Maya ASCII)" group 0 "namesakes @ 10" ma 100 300 1000
  series "UV chunks: one mesh of T triangles, its UVs set in overlapping chunks (Maya ASCII)" triangle 0 "uvchunks @" ma 1000 4000 10000
  grid=100000
else
  series "many meshes: N objects x 10 triangles, 1 material (OBJ)" mesh 1000000 "meshes @ 10 1" obj 1000 10000 30000 100000 -- 100000 0.5 0.5
  series "many meshes: N objects x 10 triangles, 1 material (COLLADA)" mesh 1000000 "meshes @ 10 1" dae 1000 10000 30000 100000
  series "many meshes: N objects x 50 triangles, 500 materials (OBJ)" mesh 1000000 "meshes @ 50 500" obj 1000 5000 20000 50000 -- 20000 0.35 0.35 0.8
  # osgconv reads no Maya ASCII: these series have osghost's figures only.
  series "many meshes: N objects x 10 triangles, 1 material (Maya ASCII)" mesh 0 "meshes @ 10 1" ma 1000 10000 30000
  # Few triangles, so that the sets' share of the time stands out of the noise.
  series "many sets: one mesh of 20,000 triangles in K materials (OBJ)" set 1000000 "sets 20000 @" obj 1 50 200 500
  series "many sets: one mesh of 20,000 triangles in K materials (COLLADA)" set 1000000 "sets 20000 @" dae 1 50 200 500
  series "many sets: one mesh of 20,000 triangles in K materials (Maya ASCII)" set 0 "sets 20000 @" ma 1 50 200 500
  series "instances: one shape of 200 triangles under I nodes (COLLADA)" instance 1000000 "instances @ 200" dae 1 100 1000 10000
  series "instances: one shape of 200 triangles under I nodes (Maya ASCII)" instance 0 "instances @ 200" ma 1 100 1000 10000
  # osgconv's COLLADA reader takes minutes beyond a few thousand levels.
  series "depth: a chain of D nodes, 10 triangles at each (COLLADA)" level 5000 "depth @ 10" dae 1 100 1000 5000 20000
  series "depth: a chain of D nodes, 10 triangles at each (Maya ASCII)" level 0 "depth @ 10" ma 1 100 1000 5000 20000
  # The same mesh in each format, so that the Maya ASCII reader's memory can be held
  # to the OBJ reader's.
  series "file size: one mesh of T triangles (OBJ)" triangle 1000000 "mesh @" obj 10000 100000 1000000
  series "file size: one mesh of T triangles (COLLADA)" triangle 1000000 "mesh @" dae 10000 100000 1000000
  series "file size: one mesh of T triangles (Maya ASCII)" triangle 0 "mesh @" ma 10000 100000 1000000
  memory_between mesh ma obj 1000000 2
  series "production-like: N meshes x 250 triangles, 500 materials, a fifth instanced (COLLADA)" mesh 1000000 "production @ 250 500" dae 20000
  # Same-named nodes and overlapping UV chunks make a reader that searches quadratic.
  series "namesakes: N groups, each holding a node \"leaf\" of 10 triangles (Maya ASCII)" group 0 "namesakes @ 10" ma 1000 5000 20000
  series "UV chunks: one mesh of T triangles, its UVs set in overlapping chunks (Maya ASCII)" triangle 0 "uvchunks @" ma 10000 40000 160000
  grid=1000000
fi

[ -z "$only" ] || [ "$only" = grid ] || exit 0
echo; echo "== grid of $grid triangles, one mesh (compare.sh)"
"$root/bench/compare.sh" --build "$build" --runs "$runs" --triangles "$grid" | tee "$work/grid.txt"
awk '$2 == "ratio" { r[$1] = $3; m[$1] = $4 }
     function judge(label, value, target) {
       printf "  %-44s %8.3f  target <= %-5s %s\n", label, value, target, value <= target ? "PASS" : "MISS"
     }
     END {
       judge("wall / osgconv, .osg", r["osg"], 0.3); judge("wall / osgconv, .osgb", r["osgb"], 0.3)
       judge("peak memory / osgconv, .osg", m["osg"], 0.6); judge("peak memory / osgconv, .osgb", m["osgb"], 0.6)
     }' "$work/grid.txt"
