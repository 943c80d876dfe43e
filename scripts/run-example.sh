#!/usr/bin/env bash
# The project's main job on a fresh Debian 12 machine: installs the packages, builds,
# exports the example scene (examples/scene.gltf) to an OpenSceneGraph file and prints
# the summary. The output and the plug-in's run log land in build/example/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
scripts/setup.sh
# The same build as scripts/test.sh's first pass, which then goes on from it.
cmake --preset release
cmake --build build -j "$(nproc)" --target osghost
mkdir -p build/example
cd build/example
# The exported file names its image without a directory: copied beside it, the two
# open together from anywhere.
exec "$root/build/bin/osghost" export \
  --options "save_as_ive=0;duplicate_coords=1;texture_repeat_mode=1;generate_tangent_space=1;use_binormal_vector=0;use_short_if_possible=0;copy_textures=1;" \
  "$root/examples/scene.gltf" example.osg
