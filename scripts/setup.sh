# Shared by scripts/run and scripts/test: installs what is missing, then
# configures and builds with the given preset. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PEBBLECRAFT_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core xvfb xauth
  libxlsxwriter-dev poppler-utils unzip
  libopencv-imgproc-dev libboost-dev
  qt6-translations-l10n
  python3-pyatspi at-spi2-core dbus-daemon xdotool
)
# The sanitizer suite and the fuzz harnesses: clang with libFuzzer and the
# AddressSanitizer and UndefinedBehaviorSanitizer runtimes.
PEBBLECRAFT_SANITIZE_PACKAGES=(clang libclang-rt-14-dev)

pebblecraft_install_missing() {
  local missing=()
  local extra=("$@")
  for p in "${PEBBLECRAFT_PACKAGES[@]}" "${extra[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local SUDO=""
    if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
    $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Qt wants a private runtime folder; without a desktop session (root on a
# fresh machine, CI) there is none, so provide the one Qt would fall back to.
pebblecraft_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="/tmp/runtime-$(id -un)"
    { mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"; } 2>/dev/null || true
  fi
}

pebblecraft_build() {
  local preset="$1"
  cd "$ROOT"
  if [ ! -f "build/$preset/build.ninja" ]; then
    cmake --preset "$preset" >/dev/null
  fi
  local log="build/$preset-build.log"
  if ! cmake --build --preset "$preset" >"$log" 2>&1; then
    tail -n 200 "$log"
    echo "Build failed; the full log is $ROOT/$log" >&2
    return 1
  fi
}
