# shellcheck shell=bash
# The one way TORVAN's set-up scripts get Debian packages; sourced by
# setup.sh, web_setup.sh and windows.sh.
# usage: need_packages [--with-recommends] WHO PACKAGE...
# Installs the packages that are missing when run as root; otherwise names
# them, with the command that installs them, and fails. WHO says what needs
# them. A package of another architecture (name:arm64) makes dpkg know that
# architecture first, since its packages come from the same mirror.
# --with-recommends installs what the packages recommend too (Wine's own
# parts for the Windows tests).

need_packages() {
  local recommends=--no-install-recommends
  if [ "$1" = --with-recommends ]; then
    recommends=""
    shift
  fi
  local who=$1 p
  shift
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if [ "$(id -u)" -ne 0 ]; then
    echo "$who needs these Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  for p in "${missing[@]}"; do
    case $p in
      *:*) dpkg --print-foreign-architectures | grep -qx "${p#*:}" || dpkg --add-architecture "${p#*:}" ;;
    esac
  done
  apt-get update -qq
  # shellcheck disable=SC2086  # recommends is one word or none
  apt-get install -y -qq $recommends "${missing[@]}" >/dev/null
}
