#!/usr/bin/env bash
# Prints the CPU share of the built standalone application while it shows the scene view at its default zoom:
# the whole process's user and system time from /proc over 20 s (after 5 s to settle), as a percentage of one
# core, with the message thread's and the JUCE timer thread's parts beside it, and then every thread's share by
# its name (/proc/<pid>/task/*/comm; threads of one name summed), so the rest is accounted for too.
# Three figures: the input silent, sound playing into the input, and the window fully covered by another
# window. Builds nothing: give it the built application. It runs on a virtual display with a fresh HOME.
# The sound comes from a JACK server of the run's own on its dummy driver (jackd2, 48 kHz, 256-frame periods),
# reached through ALSA's JACK plug-in (libasound2-plugins) as the default ALSA device at 48 kHz and 512 frames,
# input not muted: the input hears silence, then a metronome's 0.3 s tones at 100 beats a minute. Without them
# the application runs with no audio device at all, and the sound figure is left out.
#   usage: scripts/scene-cpu.sh path/to/VARELIN [seconds, default 20]
set -u

app="${1:?usage: scene-cpu.sh path/to/VARELIN [seconds]}"
seconds="${2:-20}"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

app=$(realpath "$app")
home=$(mktemp -d /tmp/varelin-cpu-home-XXXXXX)
pids=()
pid=""
server=""
jackd_pid=""
stop() {
    local p="$1" tries="$2"
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
        kill -TERM "$p" 2>/dev/null
        for _ in $(seq "$tries"); do
            kill -0 "$p" 2>/dev/null || break
            sleep 0.2
        done
        kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    fi
}
cleanup() {
    # The server goes last, once no client is left: one ended the hard way leaves state behind that keeps
    # the next server from starting.
    for p in "${pids[@]}" "$pid"; do
        stop "$p" 10
    done
    stop "$jackd_pid" 50
    # A server ended the hard way leaves its semaphores and socket behind; their names are this run's own.
    if [ -n "$server" ]; then
        rm -f /dev/shm/jack_sem."$(id -u)"_"$server"_* /dev/shm/jack_"$server"_*
    fi
    rm -rf "$home"
}
trap cleanup EXIT

# A JACK server of this run's own, so runs side by side never meet.
sound=0
if command -v jackd >/dev/null && command -v jack_metro >/dev/null && command -v jack_connect >/dev/null \
    && [ -n "$(find /usr/lib /usr/lib64 -name 'libasound_module_pcm_jack.so' -print -quit 2>/dev/null)" ]; then
    # JACK's registry holds 8 servers and frees a slot only for a server of the same name, so a server that
    # was ended the hard way (its run killed) keeps its slot for good. A slot of an earlier run whose server
    # is gone is taken back by using its name again; runs side by side choose and start one at a time.
    exec {lock}>/tmp/varelin-cpu-jack.lock
    flock "$lock"
    for name in $(grep -aoE "jack-$(id -u):varelin-cpu-[0-9]+:" /dev/shm/jack-shm-registry 2>/dev/null | cut -d: -f2); do
        if ! pgrep -f -- "jackd -r -n $name " >/dev/null; then
            server="$name"
            break
        fi
    done
    server="${server:-varelin-cpu-$$}"
    export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    jackd -r -n "$server" -d dummy -r 48000 -p 256 -C 2 -P 2 >"$home/jackd.log" 2>&1 &
    jackd_pid=$!
    jack_wait -w -t 20 >/dev/null 2>&1
    started=$?
    flock -u "$lock"
    exec {lock}>&-
    if [ "$started" = 0 ]; then
        sound=1
        mkdir -p "$home/.config"
        # The default ALSA device is the server's ports at the server's rate, so nothing is resampled; the
        # input is not muted, so what the server's capture ports carry reaches the processor.
        cat >"$home/.asoundrc" <<'END'
pcm.!default {
    type jack
    playback_ports { 0 system:playback_1 1 system:playback_2 }
    capture_ports { 0 system:capture_1 1 system:capture_2 }
}
END
        cat >"$home/.config/VARELIN.settings" <<'END'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Default ALSA Output" audioInputDeviceName="Default ALSA Input"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
END
    else
        # The application will not use a server that did not come up in time: one left starting would only
        # take the machine's time from the measurement.
        echo "the JACK server did not start; measuring without an audio device"
        tail -n 3 "$home/jackd.log"
        stop "$jackd_pid" 50
        jackd_pid=""
    fi
else
    echo "no jackd2 or ALSA JACK plug-in (libasound2-plugins); measuring without an audio device"
fi

HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" >"$home/output.log" 2>&1 &
pid=$!
sleep 5
kill -0 "$pid" 2>/dev/null || { echo "the application ended early"; cat "$home/output.log"; exit 1; }

# utime + stime in clock ticks (fields 14 and 15 of a stat file, after the command name).
stat_ticks() {
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1" 2>/dev/null || echo 0
}
# One line for the whole process, then one per thread: id, ticks and name, tab-separated.
snapshot() {
    local task
    printf 'process\t%s\t\n' "$(stat_ticks "/proc/$pid/stat")"
    for task in /proc/"$pid"/task/*; do
        printf '%s\t%s\t%s\n' "${task##*/}" "$(stat_ticks "$task/stat")" "$(cat "$task/comm" 2>/dev/null)"
    done
}

hz=$(getconf CLK_TCK)
measure() {
    local what="$1"
    snapshot >"$home/start.txt"
    sleep "$seconds"
    kill -0 "$pid" 2>/dev/null || { echo "the application ended early"; exit 1; }
    snapshot >"$home/end.txt"
    python3 - "$home/start.txt" "$home/end.txt" "$pid" "$hz" "$seconds" "$what" <<'END'
import sys
start_file, end_file, pid, hz, seconds, what = sys.argv[1:7]

def read(path):
    rows = {}
    for line in open(path):
        tid, ticks, name = (line.rstrip("\n").split("\t") + ["", ""])[:3]
        rows[tid] = (int(ticks or 0), name)
    return rows

start, end = read(start_file), read(end_file)
share = lambda ticks: 100.0 * ticks / int(hz) / int(seconds)
# A thread that began during the run counts from nothing; one that ended during it is in the total only.
used = {tid: end[tid][0] - start.get(tid, (0, ""))[0] for tid in end}
total = share(used.pop("process"))
message = share(used.get(pid, 0))
timer = share(sum(t for tid, t in used.items() if end[tid][1] == "JUCE Timer"))
print("scene view, %s, %s s: %.1f %% of one core (message thread %.1f, timer thread %.1f, audio and the rest %.1f)"
      % (what, seconds, total, message, timer, total - message - timer))
# Threads the application does not name carry the process's name: with the JACK device they are the ALSA
# JACK plug-in's, two per device (one waits on the server, one copies each period).
own = end[pid][1]
names = {}
for tid, ticks in used.items():
    name = "message thread" if tid == pid else ("unnamed" if end[tid][1] in ("", own) else end[tid][1])
    names.setdefault(name, []).append(ticks)
parts = []
for name, all_ticks in sorted(names.items(), key=lambda item: -sum(item[1])):
    each = "" if len(all_ticks) == 1 else " (%d: %s)" % (
        len(all_ticks), " ".join("%.2f" % share(t) for t in sorted(all_ticks, reverse=True)))
    parts.append("%s %.2f%s" % (name, share(sum(all_ticks)), each))
# The process's own figure is summed by the kernel apart from the threads' and also holds threads that ended.
print("  by thread: " + ", ".join(parts) + "; the process less its threads %.2f" % (total - share(sum(used.values()))))
END
}

measure "silent input"

if [ "$sound" = 1 ]; then
    jack_metro -n feed -b 100 -f 330 -D 300 -A 0.5 >"$home/metro.log" 2>&1 &
    pids+=($!)
    sleep 1
    # The application's capture ports are the ones wired to the server's capture ports.
    inputs=$(jack_lsp -c | awk '/^system:capture_/ { wired = 1; next } /^ +/ { if (wired) print $1; next } { wired = 0 }')
    [ -n "$inputs" ] || { echo "the application has no JACK input"; exit 1; }
    for port in $inputs; do
        jack_connect feed:100_bpm "$port"
    done
    sleep 2
    measure "sound playing"
    for port in $inputs; do
        jack_disconnect feed:100_bpm "$port"
    done
    # The metronome is no part of the application; the server stays, as the application's audio device.
    stop "${pids[0]}" 10
fi

# A plain window over the whole screen: with no window manager on the virtual display it lands where asked.
xev -geometry "$(xdpyinfo | awk '/dimensions:/ { print $2 }')+0+0" >/dev/null 2>&1 &
pids+=($!)
sleep 2
measure "window covered"
