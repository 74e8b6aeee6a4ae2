#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache clang libclang-rt-14-dev
  # the test and fuzz builds link with mold (cmake/Linker.cmake)
  mold
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  libabsl-dev libtbb-dev libpugixml-dev rapidjson-dev libboost-dev liblitehtml-dev
  # animation: glm is the tests' math reference, Cal3D the benchmarks' peer
  libglm-dev libcal3d12-dev
  # peers of the vector tessellation benchmarks
  libglu1-mesa-dev libagg-dev
  # Cairo rasterises the GUI frame the vector benchmark records
  libcairo2-dev
  # networking: socat as an outside UDP peer, ENet beside the transport's benchmarks
  socat libenet-dev
  # http-parser beside the HTTP message parser's benchmarks, and as the peer its
  # tests compare framing with
  libhttp-parser-dev
  # the python websockets server as the WebSocket client's outside peer
  python3-websockets
  # tinycss2, the CSS syntax reader the style sheet parser's tests compare with
  python3-tinycss2
  # lxml with cssselect, the peer the style selector matching tests compare with
  python3-lxml python3-cssselect
  # mpmath, the high-precision reference of the easing, spring and spline tests
  python3-mpmath
  # nginx as the HTTP client's outside server, curl as the HTTP server's outside
  # client, libcurl beside their benchmarks and its URL API as the peer of the
  # URL tests
  nginx-light curl libcurl4-openssl-dev
  # openssl's s_client and s_server as the TLS back end's outside peers
  openssl
  # the system's trusted roots, which the TLS client's default trust reads
  ca-certificates
  # python3 runs the outside peers of the WebSocket and HTTP tests
  python3
  # Pillow reads back the PNG, BMP and JPEG files the image writer and the
  # screenshots make
  python3-pil
  # display for window tests, and xdotool to type and point into them
  xvfb xauth xdotool
  # shell, GPU and images
  libsdl2-dev libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers
  libshaderc-dev glslang-dev glslc spirv-tools libstb-dev
  # Luau scripts run on LuaJIT
  libluajit-5.1-dev pkg-config
  # the luajit interpreter prints what the Luau front end's programs must print
  luajit
  # AngelScript scripts, with the array add-on
  angelscript-dev
  # the physics world runs over Bullet
  libbullet-dev
  # navigation meshes are baked with Recast and walked with Detour
  librecast-dev
  # text shaping, bidirectional levels and the test fonts
  libharfbuzz-dev libfribidi-dev fonts-roboto-unhinted fonts-dejavu-core fonts-droid-fallback
  # FreeType is the font tests' reference for metrics, character maps, kerning
  # and the boxes of rasterised glyphs
  libfreetype-dev
  # ICU is the text tests' reference (plural categories, bidi levels, breaks,
  # UTF-8); it and Pango are the GUI text benchmarks' peers
  libicu-dev libpango1.0-dev
  # ICU's break iterators through Python: the reference caret places and text
  # boundaries of the GUI text tests
  python3-icu
  # audio test clips are made by sox in every format the engine decodes
  sox libsox-fmt-mp3
  # the audio engine decodes Ogg Vorbis through libvorbisfile
  libvorbis-dev
  # benchmark peers of the reverb (libsox's "reverb") and of the clip decode
  libsox-dev libsndfile1-dev
  # ALSA, which the mixer opens at run time; its null output gives the audio
  # tests a playback device whose thread mixes on its own
  libasound2
  # SVG pictures are compared with librsvg's on the icon theme's scalable icons
  librsvg2-dev adwaita-icon-theme
  # and with rsvg-convert's PNG of small files written for the reader's subset
  librsvg2-bin
  # GTK 4 beside the GUI frame benchmark's buttons
  libgtk-4-dev
  # libsigc++ signals beside the GUI data model's notifications
  libsigc++-3.0-dev
  # tweeny's easing curves beside the GUI's (header-only)
  libtweeny-dev
  # Dear ImGui beside the GUI widgets' benchmarks (a static library)
  libimgui-dev
  # muparser beside the number fields' expressions
  libmuparser-dev
  # libxkbcommon's keysym names beside the GUI's key strings
  libxkbcommon-dev
  # Graphviz's dot reads the render graph's debug export in its tests
  graphviz
)

# Packages that Debian 12 lacks, taken by name from Debian 13 through a source
# pinned at priority 100, so that nothing already installed is upgraded from it.
trixie_packages=(
  # the audio engine's mixer
  libminiaudio-dev
  # TLS 1.3 and PSA key generation (Debian 12's 2.28 has neither)
  libmbedtls-dev
)
# Installed is not enough where Debian 12 has an older release of its own.
declare -A trixie_minimum=([libmbedtls-dev]=3.6)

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

source "$(dirname "${BASH_SOURCE[0]}")/debian-source-uri.sh"

trixie_missing=()
for package in "${trixie_packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" == "install ok installed" && -n "${trixie_minimum[$package]:-}" ]]; then
    version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
    dpkg --compare-versions "$version" ge "${trixie_minimum[$package]}" || status=old
  fi
  [[ "$status" == "install ok installed" ]] || trixie_missing+=("$package")
done

if ((${#trixie_missing[@]} > 0)); then
  echo "setup: installing ${trixie_missing[*]} from Debian 13"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [[ "$codename" != trixie ]]; then
    uri=$(debian_source_uri "$codename")
    if [[ -z "$uri" ]]; then
      echo "setup: no Debian source for $codename found to take the Debian 13 source's URI from" >&2
      exit 1
    fi
    printf 'Types: deb\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$uri" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/quoravel-trixie.sources >/dev/null
    printf 'Package: *\nPin: release n=trixie\nPin-Priority: 100\n' \
      | "${sudo_cmd[@]}" tee /etc/apt/preferences.d/quoravel-trixie >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    -t trixie "${trixie_missing[@]}"
fi
