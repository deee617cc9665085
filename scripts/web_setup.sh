#!/usr/bin/env bash
# Installs what the browser's build needs, from Debian's packages: emscripten
# (whose frozen cache of system libraries makes the build work offline), pako
# (the deflate of the page's PNG files), npm for the page's GIF encoder, and,
# with --tests, headless Chromium and the page test's npm packages.
# As root the missing packages are installed; otherwise they are named.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(emscripten gzip python3 console-data node-pako)
command -v node >/dev/null || packages+=(nodejs)
# A Node.js from elsewhere brings its own npm.
command -v npm >/dev/null || packages+=(npm)
if [ "${1:-}" = --tests ]; then
  packages+=(chromium libgtest-dev)
fi

# shellcheck source=scripts/apt_packages.sh
. "$root/scripts/apt_packages.sh"
need_packages "TORVAN's page" "${packages[@]}"

# The npm packages pinned by a folder's lock file, installed again only when
# the lock file changes.
npm_packages() {
  (cd "$1" && if ! cmp -s package-lock.json node_modules/.torvan-installed-lock 2>/dev/null; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null
    cp package-lock.json node_modules/.torvan-installed-lock
  fi)
}
npm_packages "$root/frontend/web"

if [ "${1:-}" = --tests ]; then
  # puppeteer-core drives the system's Chromium; it must not fetch a browser.
  npm_packages "$root/tests/web"
fi
