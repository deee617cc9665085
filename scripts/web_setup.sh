#!/usr/bin/env bash
# Installs what the browser's build needs, from Debian's packages: emscripten
# (whose frozen cache of system libraries makes the build work offline) and,
# with --tests, headless Chromium and the page test's npm packages.
# As root the missing packages are installed; otherwise they are named.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(emscripten gzip python3 console-data)
command -v node >/dev/null || packages+=(nodejs)
if [ "${1:-}" = --tests ]; then
  packages+=(chromium libgtest-dev)
  # A Node.js from elsewhere brings its own npm.
  command -v npm >/dev/null || packages+=(npm)
fi

# shellcheck source=scripts/apt_packages.sh
. "$root/scripts/apt_packages.sh"
need_packages "TORVAN's page" "${packages[@]}"

if [ "${1:-}" = --tests ]; then
  # puppeteer-core drives the system's Chromium; it must not fetch a browser.
  cd "$root/tests/web"
  if ! cmp -s package-lock.json node_modules/.torvan-installed-lock 2>/dev/null; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null
    cp package-lock.json node_modules/.torvan-installed-lock
  fi
fi
