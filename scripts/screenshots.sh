#!/usr/bin/env bash
# Takes the README's screenshots of the real programs under Xvfb (needs xvfb,
# imagemagick and xdotool; run after a build).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin}
OUT=docs
mkdir -p "$OUT"
export DISPLAY=${SCREENSHOT_DISPLAY:-:97}  # a display of its own
NARROW=$DISPLAY WIDE=${SCREENSHOT_WIDE_DISPLAY:-:96}
Xvfb $DISPLAY -screen 0 1280x900x24 >/dev/null 2>&1 &
XVFB=$!
cleanup() { kill $SIM $VIEWER $LINK $XWIDE $XVFB 2>/dev/null || true; rm -rf "$TMPCFG"; }
SIM=; VIEWER=; LINK=; XWIDE=
TMPCFG=$(mktemp -d)
trap cleanup EXIT
sleep 1
unset QT_QPA_PLATFORM

window_of() {  # waits for a window with this title and prints its id
  for _ in $(seq 50); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
  echo "no window '$1'" >&2; exit 1
}

"$BIN/radplot" samples/one-series.rad & VIEWER=$!
w=$(window_of "Визуализация данных")
sleep 1.5
import -window "$w" "$OUT/radplot.png"
kill $VIEWER; VIEWER=

# A station's year from the archive: radgen's downloads of 2025, added as radlink adds them.
mkdir -p "$TMPCFG/year"
"$BIN/radgen" --station-year "$TMPCFG/year"
# Its odd download disagrees with the others on purpose: radarchive says so with status 5.
"$BIN/radarchive" --db "$TMPCFG/year/archive.sqlite" add "$TMPCFG/year" >/dev/null || [ $? -eq 5 ]
"$BIN/radplot" --archive "$TMPCFG/year/archive.sqlite" --instrument 1234 & VIEWER=$!
w=$(window_of "Прибор 1234")
sleep 1.5
# The cursor on the week two downloads disagree about: its source line with the warning.
xdotool mousemove --window "$w" 562 200 click 1
sleep 0.5
import -window "$w" "$OUT/radplot-archive.png"
kill $VIEWER; VIEWER=

# «Сводка станций» over a network of 20 instruments, its times counted back from now,
# on a wider screen of its own: every column shows.
"$BIN/station-network-fixture" "$TMPCFG/network.sqlite"
Xvfb $WIDE -screen 0 1920x1080x24 >/dev/null 2>&1 &
XWIDE=$!
sleep 1
export DISPLAY=$WIDE
RADON_ARCHIVE="$TMPCFG/network.sqlite" XDG_CONFIG_HOME=$TMPCFG "$BIN/radplot" & VIEWER=$!
w=$(window_of "Визуализация данных")
sleep 1.5
xdotool mousemove --window "$w" 24 8 click 1  # Файл
sleep 0.5
xdotool mousemove --window "$w" 89 72 click 1  # Сводка станций…
w=$(window_of "Сводка станций")
sleep 2
import -window "$w" "$OUT/radplot-stations.png"
kill $VIEWER $XWIDE; VIEWER=; XWIDE=
export DISPLAY=$NARROW

"$BIN/orissim" --link "$TMPCFG/oris" --image samples/whole-memory.rad >/dev/null & SIM=$!
sleep 0.5
mkdir -p "$TMPCFG/radcomm" "$TMPCFG/downloads"
printf 'LastSaveFolder=%s\n[ports]\nCOM1=%s\n' "$TMPCFG/downloads" "$TMPCFG/oris" > "$TMPCFG/radcomm/radcomm.ini"
# The download goes into an archive of its own, never the user's.
XDG_CONFIG_HOME=$TMPCFG XDG_DATA_HOME=$TMPCFG/data "$BIN/radcomm" & LINK=$!
w=$(window_of "Связь с прибором ОРИС")
sleep 1
xdotool windowactivate --sync "$w" 2>/dev/null || true
click() {  # clicks a point of the window, in client pixels
  xdotool mousemove --window "$w" "$1" "$2" click 1
  sleep 0.3
}
click 50 50            # COM1
click 360 55           # Начать сеанс связи
sleep 4                # presence check and parameter fetch
click 330 170          # Расширенные возможности >>
sleep 1.5
click 557 107          # Показать значения активности
sleep 1.5
click 367 102          # Последняя серия: the save dialog opens in the download folder
sleep 1.5
xdotool type --delay 20 "oris-2027-01-02_163257.rad"
xdotool key Return
sleep 3                # the download, then what the archive made of it in panel 2
import -window "$w" "$OUT/radcomm.png"
echo "screenshots in $OUT/"
