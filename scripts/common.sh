# Shared by scripts/run and scripts/test: installs what is missing and builds.
# Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VELMORA_BUILD_DIR:-$ROOT/build/release}"

RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-multimedia-dev libqt6opengl6-dev qt6-image-formats-plugins qt6-translations-l10n
  libgl1-mesa-dev libgl1-mesa-dri
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libavdevice-dev
  libkissfft-dev nlohmann-json3-dev
  liblo-dev
  ableton-link-dev libasio-dev libltc-dev
  librtmidi-dev libjack-jackd2-dev
  libsnappy-dev
)
# pulseaudio: the sound tests start a private server with a null sink (Qt's
# audio output on Linux is its PulseAudio client, built into libqt6multimedia6).
# desktop-file-utils, appstream, shared-mime-info: the checks of the desktop
# entry, the AppStream metadata and the project file type.
# jackd2: the MIDI tests pass messages through a private JACK server.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth ffmpeg pulseaudio jackd2
  desktop-file-utils appstream shared-mime-info
)
# scripts/package: dpkg-shlibdeps (dpkg-dev) names the runtime dependencies,
# rsvg-convert (librsvg2-bin) renders the icons.
PACKAGE_PACKAGES=(
  dpkg-dev librsvg2-bin desktop-file-utils appstream
)

# Installs the named Debian packages that are not installed yet.
install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  echo "Velmora : installation des paquets manquants : ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds the Release tree.
build_release() {
  local tests="$1"
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_TESTS="$tests" -DVELMORA_BUILD_BENCH="$tests" >/dev/null
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}
