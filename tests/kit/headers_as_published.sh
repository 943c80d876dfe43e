#!/usr/bin/env bash
# headers_as_published.sh INCLUDE_DIR CXX
# The stand-in's headers include no more of the host's headers than the published
# ones do (classes they only name are forward-declared), so that a plug-in source that
# leaves out a header fails here as it fails against the application's kits. Each
# header also compiles on its own, at every interface level the kits have had.
set -euo pipefail
include=$1 cxx=$2

. "$(dirname "$0")/common.sh"

# What each published header includes of the others, at most (read off the kits
# 6.0 to 2020). A header missing from this list fails: add its published includes.
declare -A published=(
  [MAnimControl.h]="MObject.h MStatus.h MTime.h MTypes.h"
  [MAnimUtil.h]="MObject.h MStatus.h MTypes.h"
  [MColor.h]="MStatus.h MTypes.h"
  [MColorArray.h]="MColor.h MStatus.h MTypes.h"
  [MComputation.h]="MString.h MTypes.h"
  [MDGContext.h]=""
  [MDagPath.h]="MObject.h"
  [MDagPathArray.h]="MDagPath.h MStatus.h"
  [MDoubleArray.h]="MStatus.h MTypes.h"
  [MFileObject.h]="MString.h MTypes.h"
  [MFloatArray.h]="MStatus.h MTypes.h"
  [MFn.h]=""
  [MFnAmbientLight.h]="MFnDagNode.h MObject.h MStatus.h MFnLight.h"
  [MFnBase.h]="MFn.h"
  [MFnBlendShapeDeformer.h]="MFnDependencyNode.h"
  [MFnComponent.h]="MFnBase.h"
  [MFnDagNode.h]="MFnDependencyNode.h"
  [MFnData.h]="MFnBase.h"
  [MFnDependencyNode.h]="MFnBase.h MString.h"
  [MFnDirectionalLight.h]="MFnDagNode.h MObject.h MStatus.h MFnNonExtendedLight.h"
  [MFnLight.h]="MFnDagNode.h MObject.h MStatus.h"
  [MFnGeometryFilter.h]="MFnDependencyNode.h"
  [MFnIkJoint.h]="MFnTransform.h"
  [MFnMatrixData.h]="MFnData.h"
  [MFnMesh.h]="MFnDagNode.h MObjectArray.h"
  [MFnNonAmbientLight.h]="MFnDagNode.h MObject.h MStatus.h MFnLight.h"
  [MFnNonExtendedLight.h]="MFnDagNode.h MObject.h MStatus.h MFnNonAmbientLight.h"
  # MString.h only in the form of 2019 on, whose data location defaults to an MString.
  [MFnPlugin.h]="MFnBase.h MTypes.h MString.h"
  [MFnPointLight.h]="MFnDagNode.h MObject.h MStatus.h MFnNonExtendedLight.h"
  [MFnSet.h]="MFnDependencyNode.h"
  [MFnSpotLight.h]="MFnDagNode.h MObject.h MStatus.h MFnNonExtendedLight.h"
  [MFnSingleIndexedComponent.h]="MFnComponent.h"
  [MFnSkinCluster.h]="MFnGeometryFilter.h"
  [MFnTransform.h]="MFnDagNode.h"
  [MGlobal.h]="MStatus.h"
  [MIntArray.h]="MStatus.h MTypes.h"
  [MItDag.h]="MObject.h"
  [MItDependencyGraph.h]="MFn.h MObject.h MPlug.h MTypes.h"
  [MItMeshPolygon.h]="MFloatArray.h MObject.h MString.h MVectorArray.h"
  [MMatrix.h]=""
  [MObject.h]="MFn.h"
  [MObjectArray.h]="MObject.h"
  [MPlug.h]="MDGContext.h MObject.h MTypes.h"
  [MPlugArray.h]=""
  [MPoint.h]=""
  [MPointArray.h]="MPoint.h MStatus.h MTypes.h"
  [MPxFileTranslator.h]="MFileObject.h MStatus.h MString.h"
  [MSelectionList.h]="MObject.h"
  [MTime.h]="MStatus.h MTypes.h"
  [MStatus.h]="MTypes.h"
  [MString.h]="MStatus.h"
  [MStringArray.h]=""
  [MTypes.h]=""
  [MVector.h]=""
  [MVectorArray.h]="MVector.h MStatus.h MTypes.h"
)

# The host headers a header includes, directly or through the stand-in's own helper
# headers (standin/), which stand for the published header's private parts.
host_includes() {
    local file=$1
    grep -ho '#include <maya/[A-Za-z0-9_]*\.h>' "$file" | sed 's|#include <maya/||; s|>||' || true
    local helper
    for helper in $(grep -ho '#include <standin/[A-Za-z0-9_]*\.h>' "$file" | sed 's|#include <||; s|>||' || true); do
        host_includes "$include/$helper"
    done
}

faults=0
for path in "$include"/maya/*.h; do
    header=$(basename "$path")
    if [[ ! -v published[$header] ]]; then
        echo "$header: not in the list of published includes" >&2
        faults=$((faults + 1))
        continue
    fi
    for included in $(host_includes "$path" | sort -u); do
        case " ${published[$header]} " in
            *" $included "*) ;;
            *) echo "$header includes $included, which the published $header does not" >&2
               faults=$((faults + 1)) ;;
        esac
    done
done

# The interface levels of the kits 6.0, 8.5, 2017, 2018, 2019 and 2020: every form the
# headers pick by version is seen.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for level in 600 850 20170000 20180000 20190000 20200000; do
    mkdir -p "$work/$level"
    cp -r "$include/." "$work/$level/"
    sed -i "s/^#define MAYA_API_VERSION [0-9]*/#define MAYA_API_VERSION $level/" "$work/$level/maya/MTypes.h"
    for path in "$include"/maya/*.h; do echo "$level $(basename "$path")"; done
done | xargs -P 4 -n 2 sh -c 'echo "#include <maya/$3>" |
    "$0" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I "$1/$2" -x c++ - >"$1/$2.$3.log" 2>&1 ||
    { echo "$3 does not compile on its own at level $2:"; cat "$1/$2.$3.log"; }' "$cxx" "$work" >"$work/failures" 2>&1 || true
if [ -s "$work/failures" ]; then
    cat "$work/failures" >&2
    faults=$((faults + $(grep -c 'does not compile' "$work/failures")))
fi
[ "$faults" -eq 0 ] || fail "$faults stand-in header faults"
echo "$(ls "$include"/maya/*.h | wc -l) headers include as published and compile on their own at six levels"
