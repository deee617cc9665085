# Sourced by the tests that need a real window: starts a virtual X server in
# the current folder and points DISPLAY at it. Processes whose ids the test
# adds to `pids` (the server's is `xvfb`, already there) are killed when the
# test ends, however it ends. `virtual_x_screen` set before sourcing gives the
# screen another size (WIDTHxHEIGHTxDEPTH).
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${virtual_x_screen:-1024x768x24}" -nolisten tcp 3>display.txt 2>xvfb.log &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=":$(cat display.txt)"

# Waits until a window's title is exactly $2 (window $1), for 20 s at most;
# else the test's own `fail` names the title it has.
wait_for_title() {
  for _ in $(seq 200); do
    [ "$(xdotool getwindowname "$1" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the window's title never became '$2' (it is '$(xdotool getwindowname "$1" 2>/dev/null)')"
}
