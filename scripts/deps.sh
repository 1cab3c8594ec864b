#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Only what is missing is installed; as root directly, otherwise through sudo.
# The Russian UTF-8 locale is generated too: the manual pages are checked in it.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev libsodium-dev qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-liberation2 fonts-dejavu-core
  poppler-utils socat python3
  clang libclang-rt-14-dev clang-format
  desktop-file-utils shared-mime-info
  qt6-svg-dev
  dpkg-dev lintian appstream man-db
  libsqlite3-dev libpq-dev postgresql
  libcli11-dev locales
)
# Prometheus: radarchive metrics's tests run promtool, node exporter and a server
# (curl: the README's set-up asks node exporter with it).
PACKAGES+=(prometheus prometheus-node-exporter curl)

# radarchive publish: libmosquitto's client library to build against, and the broker
# with its tools that the tests start on loopback (openssl: the TLS test's certificates).
PACKAGES+=(libmosquitto-dev mosquitto mosquitto-clients openssl)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
has_locale() { locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; }
[ ${#missing[@]} -eq 0 ] && has_locale && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "sudo is not installed: run this once as root to install what is missing." >&2
    exit 1
  fi
  SUDO="sudo"
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! has_locale; then
  echo "Generating the locale ru_RU.UTF-8"
  # Listed in locale.gen, so that a later locale-gen (a glibc upgrade) keeps it.
  $SUDO sh -c "sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' >>/etc/locale.gen
    locale-gen >/dev/null"
fi
