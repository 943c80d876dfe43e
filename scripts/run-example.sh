#!/usr/bin/env bash
# The project's main job on a fresh Debian 12 machine: installs the packages, builds,
# exports the example scene (examples/scene.gltf) to an OpenSceneGraph file and prints
# the summary. The output and the plug-in's run log land in build/example/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSGEXPORT_MAYA_LOCATION=
cmake --build build -j "$(nproc)" --target osghost
mkdir -p build/example
# The image sits beside the exported file, which names it without a directory.
cp examples/checker.png build/example/
cd build/example
exec "$root/build/bin/osghost" export "$root/examples/scene.gltf" example.osg
