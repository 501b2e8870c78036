#!/usr/bin/env bash
# Installs what building, testing and running Quenvale needs on Debian 12, skipping what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev nlohmann-json3-dev uuid-dev
  ffmpeg sndfile-programs
  libheif-dev libjpeg62-turbo-dev libpng-dev
  locales
  qt6-base-dev qt6-multimedia-dev qt6-translations-l10n
  pulseaudio pulseaudio-utils dbus-daemon
  qt6-qpa-plugins qt6-wayland fonts-noto-cjk fonts-dejavu-core
  xvfb xauth desktop-file-utils shared-mime-info
  librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests run under other process locales than the container's: typed numbers once more under a
# German one, whose decimal separator is ","; the comparisons and Qt's own strings under German,
# Chinese and American English ones too.
for name in de_DE zh_CN en_US; do
  if ! locale -a 2>/dev/null | grep -qix "${name}\.utf-\?8"; then
    $sudo localedef -i "$name" -c -f UTF-8 "$name.UTF-8"
  fi
done
