#!/usr/bin/env bash
# Prints the CPU share of the built standalone application while it shows the scene view at its default zoom:
# the whole process's user and system time from /proc over 20 s (after 5 s to settle), as a percentage of one
# core. Builds nothing: give it the built application. It runs on a virtual display with a fresh HOME, so the
# input is whatever the default audio device gives (silence where there is no sound card).
#   usage: scripts/scene-cpu.sh path/to/VARELIN [seconds, default 20]
set -u

app="${1:?usage: scene-cpu.sh path/to/VARELIN [seconds]}"
seconds="${2:-20}"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

app=$(realpath "$app")
home=$(mktemp -d /tmp/varelin-cpu-home-XXXXXX)
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$home"
}
trap cleanup EXIT

# utime + stime of the process, in clock ticks (fields 14 and 15 of /proc/PID/stat, after the command name).
ticks() {
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"
}

HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" >"$home/output.log" 2>&1 &
pid=$!
sleep 5
kill -0 "$pid" 2>/dev/null || { echo "the application ended early"; cat "$home/output.log"; exit 1; }

hz=$(getconf CLK_TCK)
start=$(ticks)
sleep "$seconds"
kill -0 "$pid" 2>/dev/null || { echo "the application ended early"; exit 1; }
end=$(ticks)
python3 -c "print('scene view, %d s: %.1f %% of one core' % ($seconds, 100.0 * ($end - $start) / $hz / $seconds))"
