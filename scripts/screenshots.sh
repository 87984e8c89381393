#!/usr/bin/env bash
# Saves screenshots of the built standalone application's two views (scene and pedal) as PNG files, for review.
# Builds nothing: give it the built application. It runs on a virtual display with a fresh HOME: a first start
# shows the scene view (the default), then the key picker and the About panel opened over it by clicks; a second
# start from a saved state that chooses the pedal view shows that.
#   usage: scripts/screenshots.sh path/to/VARELIN [output folder, default ./screenshots] [zoom, default the editor's own]
set -u

app="${1:?usage: screenshots.sh path/to/VARELIN [output folder] [zoom]}"
out="${2:-screenshots}"
zoom="${3:-}"

if [ -z "${DISPLAY:-}" ]; then
    # Large enough that the editor is not reduced to fit, up to zoom 1.6.
    exec xvfb-run -a -s "-screen 0 2200x1500x24" bash "$0" "$@"
fi

for tool in import xwininfo xdotool python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool (imagemagick, x11-utils, xdotool, python3)"; exit 1; }
done

app=$(realpath "$app")
mkdir -p "$out"
out=$(realpath "$out")
home=$(mktemp -d /tmp/varelin-screenshots-home-XXXXXX)
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
    fi
    rm -rf "$home"
}
trap cleanup EXIT

# The id of the top-level window titled VARELIN, or nothing.
window_id() {
    xwininfo -root -tree 2>/dev/null | awk '/"VARELIN"/ { print $1; exit }'
}

# Stores the zoom the editor opens at, when one was asked for, in the family's window settings.
write_zoom() {
    [ -n "$zoom" ] || return 0
    mkdir -p "$home/.config/dorudovir"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="zoom.VARELIN" val="%s"/>\n</PROPERTIES>\n' \
        "$zoom" >"$home/.config/dorudovir/Window.settings"
}

# Clicks the point ($2, $3) of the editor's unscaled content in window $1. The editor fills the window's
# width inside a 4-pixel border and sits on its bottom border, below the title and notification bars.
click_content() {
    local geometry w h
    geometry=$(xwininfo -id "$1")
    w=$(awk '/Width:/ { print $2 }' <<<"$geometry")
    h=$(awk '/Height:/ { print $2 }' <<<"$geometry")
    read -r x y < <(python3 -c "
z = ($w - 8) / 1300
print(round(4 + $2 * z), round($h - 4 - 830 * z + $3 * z))")
    xdotool mousemove --window "$1" "$x" "$y" click 1
    sleep 1
}

# Starts the application, waits for its window and a few frames, saves the window as $1, runs the extra
# steps given after it (each a command line that may use $id), then quits it.
shoot() {
    HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" >>"$home/output.log" 2>&1 &
    pid=$!
    local id=""
    for _ in $(seq 1 150); do
        id=$(window_id)
        [ -n "$id" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "the application ended early"; cat "$home/output.log"; exit 1; }
        sleep 0.1
    done
    [ -n "$id" ] || { echo "no window titled VARELIN appeared"; exit 1; }
    sleep 2 # let the editor lay itself out and run some frames
    import -window "$id" "$1" || { echo "could not capture the window"; exit 1; }
    echo "saved $1"
    shift
    for step in "$@"; do
        eval "$step"
    done

    kill -INT "$pid"
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the application did not quit"
        exit 1
    fi
    wait "$pid" 2>/dev/null
    pid=""
}

write_zoom

# In the scene view (a first click on empty scene only brings the window forward): the key title opens the key picker, a click on its veil closes it, the header's info
# button opens the About panel.
shoot "$out/scene-view.png" \
    'click_content "$id" 60 120' \
    'click_content "$id" 695 682' \
    'import -window "$id" "$out/key-picker.png" && echo "saved $out/key-picker.png"' \
    'click_content "$id" 60 120' \
    'click_content "$id" 1269 29' \
    'import -window "$id" "$out/about.png" && echo "saved $out/about.png"'

# The pedal view: the application starts from a saved state that chooses it. The settings file keeps the
# processor state as JUCE's base64 text ("<size>.<chars>", six bits per character, least significant bits
# first); the state blob is "NIMBET-STATE", a zero, a 32-bit version 1 and the state tree as zero-terminated
# XML. Parameters the tree leaves out start at their defaults.
rm -rf "$home/.config"
mkdir -p "$home/.config"
write_zoom
python3 - "$home/.config/VARELIN.settings" <<'EOF' || { echo "could not write the pedal view's settings"; exit 1; }
import sys

alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

def encode(data):
    n = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(alphabet[(n >> (6 * i)) & 63] for i in range(count))

blob = b"NIMBET-STATE\0" + (1).to_bytes(4, "little") + b'<NIMBET pedalView="1"/>\0'
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n')
    f.write('  <VALUE name="shouldMuteInput" val="1"/>\n')
    f.write('  <VALUE name="filterState" val="%s"/>\n' % encode(blob))
    f.write("</PROPERTIES>\n")
EOF

shoot "$out/pedal-view.png"
