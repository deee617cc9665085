# shellcheck shell=bash
# Sourced first by the tests of the real window, with the test's own
# arguments (TORVAN_BINARY WORK_DIRECTORY ...): sets `torvan`, `work` and
# `support`, makes a fresh work folder the current one, gives `fail`, and
# starts the virtual X server (virtual_x.sh; `virtual_x_screen` set before
# sourcing gives it another size). A test may define its own `fail` after.
# shellcheck disable=SC2034  # the test reads it
torvan=$1
work=$2
support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

fail() { echo "$*" >&2; exit 1; }

# In a sanitizer build, the window's libraries (D-Bus, the GL driver) leave
# allocations behind at the end that would turn the status into a leak
# report; the program's own leaks are caught by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# shellcheck source=tests/support/virtual_x.sh
. "$support/virtual_x.sh"
