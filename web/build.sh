#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Zarvo playground into web/dist: zarvo, zarvo-dev and NASM in
# WebAssembly (for the page and as Node commands), DOSBox from the npm package
# emulators, and the page itself.
#
#   bash web/build.sh [-j N] [BUILD_DIR [DIST_DIR]]   (default: build-web, web/dist;
#                                                  N: the processors)
#
# Needs emscripten, node-acorn, nlohmann-json3-dev and dpkg-dev from Debian and
# the npm packages of web/package-lock.json. NASM comes from Debian's own source package, fetched
# once with apt-get source into BUILD_DIR and built there; later builds reuse it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
while [ $# -gt 0 ]; do
  case $1 in
    -j) [ $# -ge 2 ] || { echo "web/build.sh: -j needs a number" >&2; exit 2; }; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --) shift; break ;;
    -*) echo "web/build.sh: unknown option $1 (usage: web/build.sh [-j N] [BUILD_DIR [DIST_DIR]])" >&2; exit 2 ;;
    *) break ;;
  esac
done
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "web/build.sh: -j takes a whole number of jobs, not '$jobs'" >&2
  exit 2
fi
build=${1:-build-web}
mkdir -p "$build"
build=$(cd "$build" && pwd)
dist=${2:-$root/web/dist}
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)

# The NASM the page assembles with: Debian 12's, the same version as its
# native nasm, so the .COM files are the same bytes.
nasm_version=2.16.01-1
nasm_dsc_sha256=99572a50bb99756ae6bdd19216403d095277550aedfa01fa7b4bb203d5beed15
nasm_debian_sha256=b493a68a78e6087bcb106b4bc9f24dd411949ca94db717e5bad6297658eec71f
nasm_orig_sha256=c77745f4802375efeee2ec5c0ad6b7f037ea9c87c92b149a9637ff099f162558

# emscripten's optimiser needs Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

for tool in em++ emcmake emconfigure emmake node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "web/build.sh: $tool not found (apt-get install emscripten node-acorn nodejs npm)" >&2
    exit 1
  fi
done

# What every WebAssembly program of the playground is linked with: a fresh
# instance per run (the program ends the run by exiting), memory that grows,
# a stack as deep as zarvo's nested includes and rule bodies can go, and
# WebAssembly's own exceptions (lint ends the compiles it tries by one, and
# they cost nothing where none is thrown).
link_flags=(-O2 -fwasm-exceptions -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sTOTAL_STACK=16MB -sINITIAL_MEMORY=32MB -sMODULARIZE=1
  -sINVOKE_RUN=0 -sEXPORTED_RUNTIME_METHODS=FS,ENV,callMain)

# Links one program twice from the same objects: for Node, on the real files
# (NAME-node.cjs), and for the page, in memory (NAME-web.mjs). Both load
# NAME.wasm, which is the same for the two.
link_program() {
  local name=$1
  shift
  em++ "${link_flags[@]}" -sEXPORT_NAME=create_"${name//-/_}" -sENVIRONMENT=node -sNODERAWFS=1 \
    "$@" -o "$build/link/$name-node.cjs"
  em++ "${link_flags[@]}" -sEXPORT_NAME=create_"${name//-/_}" -sENVIRONMENT=web,worker \
    -sEXPORT_ES6=1 "$@" -o "$build/link/$name-web.mjs"
  if ! cmp -s "$build/link/$name-node.wasm" "$build/link/$name-web.wasm"; then
    echo "web/build.sh: the Node and page builds of $name differ" >&2
    exit 1
  fi
  cp "$build/link/$name-node.wasm" "$dist/$name.wasm"
  sed "s/$name-node\.wasm/$name.wasm/g" "$build/link/$name-node.cjs" >"$dist/$name-node.cjs"
  sed "s/$name-web\.wasm/$name.wasm/g" "$build/link/$name-web.mjs" >"$dist/$name-web.mjs"
}

# zarvo-dev's language server reads JSON with nlohmann-json, header only.
# emscripten's CMake looks for packages in its own root alone, and the host's
# package would put the host's /usr/include before emscripten's headers: the
# build gets a package of its own that holds only the nlohmann headers.
nlohmann_package() {
  local package=$build/nlohmann
  local host=/usr/share/cmake/nlohmann_json
  if [ ! -f "$host/nlohmann_jsonConfigVersion.cmake" ] || [ ! -d /usr/include/nlohmann ]; then
    echo "web/build.sh: nlohmann-json not found (apt-get install nlohmann-json3-dev)" >&2
    exit 1
  fi
  rm -rf "$package" && mkdir -p "$package/cmake" "$package/include"
  ln -s /usr/include/nlohmann "$package/include/nlohmann"
  cp "$host/nlohmann_jsonConfigVersion.cmake" "$package/cmake/"
  cat >"$package/cmake/nlohmann_jsonConfig.cmake" <<'CONFIG'
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../include")
CONFIG
}

build_zarvo() {
  nlohmann_package
  emcmake cmake -S "$root" -B "$build/core" -DZARVO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-fwasm-exceptions \
    -Dnlohmann_json_DIR="$build/nlohmann/cmake" -DZARVO_HARDENING=OFF >/dev/null
  cmake --build "$build/core" -j "$jobs" --target zarvo_core zarvo_dev_core zarvo_dos_box
  em++ -std=c++20 -O2 -fwasm-exceptions -I"$root/src" -c "$root/src/driver/main.cpp" -o "$build/core/zarvo_main.o"
  em++ -std=c++20 -O2 -fwasm-exceptions -I"$root/src" -c "$root/src/dev/main.cpp" -o "$build/core/dev_main.o"
  link_program zarvo "$build/core/zarvo_main.o" "$build/core/libzarvo_core.a"
  link_program zarvo-dev "$build/core/dev_main.o" "$build/core/libzarvo_dev_core.a" \
    "$build/core/libzarvo_dos_box.a" "$build/core/libzarvo_core.a"
}

# A deb-src entry beside each deb entry of the release, so that apt-get
# source finds the package where the binary packages come from.
add_source_entry() {
  local list=/etc/apt/sources.list.d/zarvo-playground-src.sources
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if [ "$(id -u)" != 0 ]; then
    echo "web/build.sh: apt-get source nasm needs a deb-src entry for $codename main;" \
      "run this once as root to add it" >&2
    exit 1
  fi
  local uris
  uris=$(awk -v suite="$codename" '
    /^Types:/ { deb = ($0 ~ /[ \t]deb([ \t]|$)/) }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { if (deb && $0 ~ ("[ \t]" suite "([ \t]|$)")) print uri }' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | sort -u | tr '\n' ' ')
  if [ -z "$uris" ] && [ -f /etc/apt/sources.list ]; then
    uris=$(awk -v suite="$codename" '$1 == "deb" && $3 == suite { print $2 }' \
      /etc/apt/sources.list | sort -u | tr '\n' ' ')
  fi
  if [ -z "$uris" ]; then
    echo "web/build.sh: no deb entry for $codename found to add a deb-src entry beside" >&2
    exit 1
  fi
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "$uris" "$codename" /usr/share/keyrings/debian-archive-keyring.gpg >"$list"
  apt-get update -q >/dev/null
}

check_sha256() {
  local file=$1 expected=$2
  if [ "$(sha256sum "$file" | cut -d' ' -f1)" != "$expected" ]; then
    echo "web/build.sh: $file is not the pinned nasm $nasm_version (sha256 differs)" >&2
    exit 1
  fi
}

fetch_nasm() {
  local source=$build/nasm-source
  if [ -f "$source/fetched" ]; then
    return
  fi
  rm -rf "$source" && mkdir -p "$source"
  if ! (cd "$source" && apt-get source --download-only "nasm=$nasm_version" >/dev/null 2>&1); then
    add_source_entry
    (cd "$source" && apt-get source --download-only "nasm=$nasm_version" >/dev/null)
  fi
  check_sha256 "$source/nasm_$nasm_version.dsc" "$nasm_dsc_sha256"
  check_sha256 "$source/nasm_${nasm_version%-*}.orig.tar.xz" "$nasm_orig_sha256"
  check_sha256 "$source/nasm_$nasm_version.debian.tar.xz" "$nasm_debian_sha256"
  (cd "$source" && dpkg-source --no-check -x "nasm_$nasm_version.dsc" nasm >/dev/null)
  touch "$source/fetched"
}

build_nasm() {
  fetch_nasm
  local tree=$build/nasm-source/nasm
  if [ ! -f "$tree/built" ]; then
    # Without --host, configure tries to run what it compiles.
    (cd "$tree" && emconfigure ./configure --host=wasm32-unknown-emscripten >/dev/null &&
      emmake make -j "$jobs" nasm >/dev/null)
    touch "$tree/built"
  fi
  link_program nasm "$tree/asm/nasm.o" "$tree/libnasm.a"
}

build_page() {
  (cd web && { [ -d node_modules ] || npm ci --no-audit --no-fund; })
  node web/tools/make_examples.mjs "$root/examples" "$root/cats.en" >"$dist/examples.json"
  # The page's glue of the three programs is bundled from where it was linked.
  # The page and its compile worker, each bundled with what it imports.
  (cd web && npx esbuild src/app.js src/compile_worker.js --bundle --format=esm --minify --sourcemap \
    --alias:programs="$dist" --outdir="$dist" --log-level=warning)
  # The guide, for the page's link to it, offline too.
  cp docs/definition-files.md "$dist/guide.txt"
  cp web/src/index.html web/src/style.css web/src/sw.js "$dist/"
  cp web/src/zarvo.mjs web/src/nasm.mjs web/src/zarvo-dev.mjs web/src/node_command.mjs "$dist/"
  local emulators=web/node_modules/emulators/dist
  mkdir -p "$dist/emulators"
  cp "$emulators/emulators.js" "$emulators/wdosbox.js" "$emulators/wdosbox.wasm" "$dist/emulators/"
  mkdir -p "$dist/licences"
  cp LICENSE "$dist/licences/zarvo.txt"
  cp "$build/nasm-source/nasm/LICENSE" "$dist/licences/nasm.txt"
  cp web/node_modules/emulators/LICENSE "$dist/licences/emulators.txt"
  cp web/node_modules/@codemirror/view/LICENSE "$dist/licences/codemirror.txt"
  cp web/node_modules/fflate/LICENSE "$dist/licences/fflate.txt"
  # What the service worker keeps for offline use: the page's files, not the
  # Node commands nor the source map.
  (cd "$dist" && find . -type f ! -name '*-node.cjs' ! -name '*-web.mjs' ! -name '*.mjs' \
    ! -name '*.map' ! -name site-files.json ! -name sw.js | sed 's|^\./||' | LC_ALL=C sort |
    node -e 'const names = require("fs").readFileSync(0, "utf8").split("\n").filter(Boolean);
      process.stdout.write(JSON.stringify(names, null, 1) + "\n");' >site-files.json)
}

rm -rf "$build/link"
mkdir -p "$dist" "$build/link"
build_zarvo
build_nasm
build_page
# The NASM built is the one pinned, whatever the source package held.
if ! node "$dist/nasm.mjs" -v | grep -q -E "^NASM version ${nasm_version%-*}( |$)"; then
  echo "web/build.sh: the NASM built does not say it is ${nasm_version%-*}: $(node "$dist/nasm.mjs" -v)" >&2
  exit 1
fi
echo "web/build.sh: the playground is in $dist (serve it with: node web/serve.mjs 8080 $dist)"
