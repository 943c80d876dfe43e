#!/usr/bin/env bash
# build_against_kit.sh SOURCE KIT WORK OSGHOST MODEL [PROGRESS]
# Builds the plug-in alone against the kit in KIT, with warnings as errors, checks
# what the module exports and what its installation lays out, then has osghost load
# it and export MODEL. With PROGRESS (a kit whose computation interface has a
# progress range), osghost on a terminal must show that text.
set -euo pipefail
src=$1 kit=$2 work=$3 osghost=$4 model=$5 progress=${6:-}
rm -rf "$work"
mkdir -p "$work"

. "$(dirname "$0")/common.sh"

run "$work/configure.log" cmake -S "$src" -B "$work/build" -DOSGEXPORT_MAYA_LOCATION="$kit" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror
grep -q "against the kit in $kit" "$work/configure.log" || fail "the configuration did not take the kit path"
run "$work/build.log" cmake --build "$work/build" -j 2
plugin=$work/build/bin/osgExport.so
[ -f "$plugin" ] || fail "no $plugin"
# Neither the stand-in nor the tools are part of a kit build.
[ ! -e "$work/build/bin/osghost" ] && [ ! -e "$work/build/bin/libOpenMaya.so" ] || fail "the kit build made more than the plug-in"

exported=$(nm -D --defined-only "$plugin" | awk '{print $NF}' | sort | tr '\n' ' ')
expected="MApiVersion _Z16initializePlugin7MObject _Z18uninitializePlugin7MObject "
[ "$exported" = "$expected" ] || fail "the plug-in exports [$exported], expected [$expected]"

run "$work/install.log" cmake --install "$work/build" --prefix "$work/modules"
for f in osgExport.mod osgExport/plug-ins/osgExport.so osgExport/scripts/osgExportOptions.mel; do
    [ -f "$work/modules/$f" ] || fail "the module installation lacks $f"
done

run "$work/export.log" "$osghost" export --plugin "$work/modules/osgExport/plug-ins/osgExport.so" "$model" "$work/out.osg"
[ -s "$work/out.osg" ] || fail "no file written"
if [ -n "$progress" ]; then
    # script gives osghost a terminal, so that it shows the progress.
    script -qec "'$osghost' export --plugin '$plugin' '$model' '$work/tty.osg'" /dev/null >"$work/tty.log" 2>&1 ||
        { cat "$work/tty.log" >&2; fail "the export on a terminal failed"; }
    grep -q "$progress" "$work/tty.log" || { cat "$work/tty.log" >&2; fail "no progress \"$progress\" on the terminal"; }
fi
# The colours come through the calls of the kit's level: a triangle of one colour set.
cat >"$work/painted.ma" <<'MA'
//Maya ASCII 2020 scene
createNode transform -n "tri";
createNode mesh -n "triShape" -p "tri";
	setAttr ".clst[0].clsn" -type "string" "paint";
	setAttr -s 3 ".clst[0].clsp[0:2]" 1 0 0 1 0 1 0 1 0 0 1 1;
	setAttr -s 3 ".vt[0:2]" 0 0 0 1 0 0 0 1 0;
	setAttr -s 3 ".ed[0:2]" 0 1 0 1 2 0 2 0 0;
	setAttr ".fc[0]" -type "polyFaces" f 3 0 1 2 mc 0 3 0 1 2;
connectAttr "triShape.iog" ":initialShadingGroup.dsm" -na;
MA
run "$work/colours.log" "$osghost" export --plugin "$plugin" --vertex-colors "$work/painted.ma" "$work/painted.osg"
grep -q "ColorBinding PER_VERTEX" "$work/painted.osg" || fail "no vertex colours in $work/painted.osg"
grep -q "Vertex colours: " "$work/painted.osg.log" || fail "the run log names no colour set"

echo "built against $kit, exported $(grep -c . "$work/out.osg") lines"
