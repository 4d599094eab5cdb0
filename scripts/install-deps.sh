#!/usr/bin/env bash
# Installs the Debian 12 packages Velora needs to build, run and test.
# Skips everything when all packages are already present.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config ninja-build git
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools qtmultimedia5-dev libqt5multimedia5-plugins libqt5x11extras5-dev
  qt5-image-formats-plugins libqt5svg5
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libopencv-core-dev libopencv-imgproc-dev
  libquazip1-qt5-dev zlib1g-dev
  xvfb xauth libgl1-mesa-dri libglx-mesa0 mesa-utils
  pulseaudio pulseaudio-utils xdotool x11-utils fonts-dejavu-core fonts-liberation fonts-croscore fonts-wine
  python3 libx11-dev clang-format
  clang libclang-rt-14-dev
  mate-backgrounds alsa-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

if [ ${#missing[@]} -eq 0 ]; then
  echo "All packages are installed."
else
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The forms name Windows fonts; this maps them to the free fonts above with the same widths.
fonts_conf=/etc/fonts/conf.d/61-velora-fonts.conf
if ! cmp -s scripts/fonts/61-velora-fonts.conf "$fonts_conf"; then
  echo "Installing the font mapping: $fonts_conf"
  $SUDO install -m 644 scripts/fonts/61-velora-fonts.conf "$fonts_conf"
  $SUDO fc-cache -f >/dev/null
fi
