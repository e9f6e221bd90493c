#!/bin/bash
# Installs the Debian packages the build, the tests and the demo need.
# Skips apt entirely when everything is already there, so repeated runs stay fast.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config ccache
  libsqlite3-dev libconcurrentqueue-dev zlib1g-dev libssl-dev libcurl4-openssl-dev
  nlohmann-json3-dev libzip-dev libarchive-dev libpugixml-dev uuid-dev libsecret-1-dev
  libcairo2-dev libpng-dev libpango1.0-dev libglib2.0-dev libx11-dev libxkbcommon-dev libxkbcommon-x11-dev fonts-liberation2
  libsndfile1-dev googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool openbox
  libxtst-dev x11-utils zenity libhwy-dev gnome-keyring dbus dbus-x11 openssl
  locales jackd2 libjack-jackd2-dev python3 bindfs e2fsprogs
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    # Where this user cannot install them: what is missing, and what to do.
    cannot_install() {
      echo "deps.sh: missing Debian packages: ${missing[*]}" >&2
      echo "deps.sh: $1; run scripts/deps.sh once as root (e.g. su -c ./scripts/deps.sh), then this command again" >&2
      exit 1
    }
    # A Debian installed with a root password has no sudo: only root can install, once.
    command -v sudo >/dev/null 2>&1 || cannot_install "there is no sudo to install them"
    # sudo may refuse this user (not in sudoers, a wrong password, no terminal to ask on), and its
    # refusal alone says neither what is missing nor what to do.
    sudo -v || cannot_install "sudo refused to install them"
    SUDO=sudo
  fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  # sudo drops the environment: the setting goes past it as an argument.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
