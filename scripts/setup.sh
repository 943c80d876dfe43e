#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
set -euo pipefail
# The viewer tests draw exported scenes on an X server of their own (Xvfb) with
# Mesa's software GL.
packages=(cmake g++ make pkg-config dpkg-dev file libopenscenegraph-dev openscenegraph libassimp-dev libmeshoptimizer-dev assimp-testmodels libgtest-dev clang libclang-rt-14-dev llvm time
          xvfb libgl1-mesa-dri libglx-mesa0 slurm-wlm munge)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
