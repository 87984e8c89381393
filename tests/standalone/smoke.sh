#!/usr/bin/env bash
# Starts the built standalone application with a fresh HOME on a virtual display, checks that its window comes up
# and that it keeps running for ten seconds, then asks it to quit the way a terminal does (SIGINT, which JUCE's
# event loop turns into an ordinary application quit) and checks that it ends with status 0.
# Works without a sound card: the application then runs with no audio device.
set -u

app="${1:?usage: smoke.sh path/to/VARELIN}"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

home=$(mktemp -d /tmp/varelin-standalone-home-XXXXXX)
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
    fi
    rm -rf "$home"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- application output ---"
    cat "$home/output.log"
    exit 1
}

HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" >"$home/output.log" 2>&1 &
pid=$!

# Ten seconds of life, looked at every tenth of a second; the window must appear meanwhile.
window_seen=no
for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        pid=""
        fail "the application ended by itself with status $status"
    fi
    if [ "$window_seen" = no ] && command -v xwininfo >/dev/null \
        && xwininfo -root -tree 2>/dev/null | grep -q '"VARELIN"'; then
        window_seen=yes
    fi
    sleep 0.1
done

if command -v xwininfo >/dev/null && [ "$window_seen" = no ]; then
    fail "no window titled VARELIN appeared"
fi

kill -INT "$pid"

# Give it up to twenty seconds to close its window, save its settings and stop.
for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    fail "the application did not quit after being asked to"
fi

wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "the application quit with status $status"

echo "VARELIN ran for ten seconds with its window up and quit cleanly"
exit 0
