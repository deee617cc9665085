#!/usr/bin/env bash
# Builds TORVAN's page and serves it on this machine only (127.0.0.1).
# TORVAN_WEB_PORT chooses the port (8640).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
port=${TORVAN_WEB_PORT:-8640}
"$root/scripts/web_setup.sh"
configure_with=emcmake build_torvan "$root/build-web" -DCMAKE_BUILD_TYPE=Release --target torvan_page
echo "TORVAN is at http://127.0.0.1:$port/torvan.html (Ctrl+C stops the server)"
echo "  a link that replays an encounter: http://127.0.0.1:$port/torvan.html?answers=20;60;0.25;-30,30,0;0,-0.34,0.34;300&hold"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/build-web/page"
