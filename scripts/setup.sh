#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  libabsl-dev libtbb-dev libpugixml-dev rapidjson-dev libboost-dev liblitehtml-dev
  # animation: glm is the tests' math reference, Cal3D the benchmarks' peer
  libglm-dev libcal3d12-dev
  # peers of the vector tessellation benchmarks
  libglu1-mesa-dev libagg-dev
  # networking: socat as an outside UDP peer, ENet beside the transport's benchmarks
  socat libenet-dev
  # display for window tests
  xvfb xauth
  # shell, GPU and images
  libsdl2-dev libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers
  libshaderc-dev glslang-dev glslc spirv-tools libstb-dev
  # Luau scripts run on LuaJIT
  libluajit-5.1-dev pkg-config
  # AngelScript scripts, with the array add-on
  angelscript-dev
  # the physics world runs over Bullet
  libbullet-dev
  # text shaping, bidirectional levels and the test fonts
  libharfbuzz-dev libfribidi-dev fonts-roboto-unhinted fonts-dejavu-core
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
