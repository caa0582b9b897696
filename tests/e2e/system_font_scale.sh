#!/usr/bin/env bash
# A larger font set in the desktop's Qt settings (qt6ct, 20 pt) scales the whole window,
# fonts and room alike: its first showing is the design size (335 x 248) times 2.25, and
# a screenshot shows it. A scale the user sets with Qt's own variable wins.
# Arguments: the executable, grab_screen, the folder for screenshots.
set -u
executable=$1
grab=$2
shots=$3
caption="Spurfix v2.0 beta (#061124)"
mkdir -p "$XDG_CONFIG_HOME/qt6ct" "$shots"
cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<'CONF'
[Fonts]
fixed="Liberation Mono,20,-1,5,50,0,0,0,0,0"
general="Liberation Sans,20,-1,5,50,0,0,0,0,0"
CONF

# The window's size once it is viewable, or nothing within 60 s.
shown_size() {
    for _ in $(seq 600); do
        info=$(xwininfo -name "$caption" 2>/dev/null)
        if echo "$info" | grep -q "IsViewable"; then
            echo "$(echo "$info" | awk '/Width:/ {print $2}') x $(echo "$info" | awk '/Height:/ {print $2}')"
            return
        fi
        sleep 0.1
    done
}

failed=0
for case in "theme:754 x 558" "own-scale:335 x 248"; do
    what=${case%%:*}
    expected=${case#*:}
    if [ "$what" = own-scale ]; then
        QT_QPA_PLATFORMTHEME=qt6ct QT_SCALE_FACTOR=1 "$executable" &
    else
        QT_QPA_PLATFORMTHEME=qt6ct "$executable" &
    fi
    pid=$!
    size=$(shown_size)
    if [ "$what" = theme ] && [ -n "$size" ]; then
        id=$(xwininfo -name "$caption" | awk '/Window id:/ {print $4}')
        "$grab" "$shots/system_font_20pt.png" "$id" || failed=1
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "$what: window ${size:-never shown} (expected $expected)"
    [ "$size" = "$expected" ] || failed=1
done
exit $failed
