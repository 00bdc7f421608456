#!/usr/bin/env bash
# The part of scripts/screenshots that runs inside the virtual X screen.
set -euo pipefail
"$PEBBLECRAFT_BIN" >"$OUT/program.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

shot() { import -window root "$OUT/$1.png"; }
window_of() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

main=$(window_of '^Pebblecraft 2022 V0\.71')
start=$(window_of '^Pebblecraft$')
sleep 1
shot 01-start-screen

# "OK" (336,272; 369 x 41) closes the start screen.
xdotool mousemove --window "$start" 520 292 click 1
sleep 0.5
shot 02-main-window
import -window "$main" "$OUT/02-main-window-only.png"

# "New" in the tool strip opens the wizard (tool strip at the top of the client area).
xdotool mousemove --window "$main" 40 45 click 1
sleep 1
if wizard=$(xdotool search --onlyvisible --name '^Create New Mosaic' | head -n 1) && [ -n "$wizard" ]; then
  shot 03-wizard
  import -window "$wizard" "$OUT/03-wizard-only.png"
  # The "Pattern and Size" tab (with the matching choices), then back to "Source Picture".
  xdotool mousemove --window "$wizard" 120 12 click 1
  sleep 0.5
  import -window "$wizard" "$OUT/03-wizard-pattern-and-size.png"
  xdotool mousemove --window "$wizard" 230 12 click 1
  sleep 0.5
  # "Make Mosaic" on the source picture tab, with the defaults.
  xdotool mousemove --window "$wizard" 633 488 click 1
  sleep 6
  import -window "$wizard" "$OUT/04-wizard-after-make-mosaic.png"
  shot 04-after-make-mosaic
  # The wizard moved aside, so that the whole main window shows.
  xdotool windowmove "$wizard" 1010 0
  sleep 0.5
  import -window "$main" "$OUT/05-main-window-with-mosaic.png"

  # The thumb view (shown by the first mosaic) aside as well.
  thumb=$(window_of '^Thumb View')
  xdotool windowmove "$thumb" 1010 600
  # Hand painting: tile 4 picked on the picker display, a diagonal of cells
  # painted with the left button, one of them given back its matched tile
  # with the right button, then the brush cursor over cell (6, 0).
  xdotool mousemove --window "$main" 158 298 click 1
  for k in 0 1 2 3 4 5; do
    xdotool mousemove --window "$main" $((256 + 32 * k)) $((104 + 32 * k)) click 1
    sleep 0.3
  done
  xdotool mousemove --window "$main" 288 136 click 3
  sleep 0.3
  xdotool mousemove --window "$main" 448 104
  sleep 1
  import -window "$main" "$OUT/06-main-window-painted.png"
  import -window "$thumb" "$OUT/07-thumb-view.png"

  # "Pick Tile": the tile selector, then "Sort by Count".
  xdotool mousemove --window "$main" 178 262 click 1
  selector=$(window_of '^Tile Selector')
  sleep 1
  xdotool mousemove --window "$selector" 48 24 click 1
  sleep 1
  import -window "$selector" "$OUT/08-tile-selector.png"
  xdotool windowmove "$selector" 1400 0

  # Plan/Order tab, "Picture": the workplan dialog; "Create Workplan" into a
  # folder of the temporary home.
  xdotool mousemove --window "$main" 90 82 click 1
  sleep 0.5
  xdotool mousemove --window "$main" 110 360 click 1
  workplan=$(window_of '^Workplan Sheet Generator')
  sleep 1
  import -window "$workplan" "$OUT/09-workplan-dialog.png"
  mkdir -p "$HOME/workplan"
  xdotool mousemove --window "$workplan" 100 384 click 1
  window_of '^Select or create an empty Directory' >/dev/null
  sleep 0.5
  xdotool type --delay 20 "$HOME/workplan"
  xdotool key Return
  for _ in $(seq 120); do
    [ -e "$HOME/workplan/Sheet_X6 Y4.jpg" ] && break
    sleep 0.5
  done
  sleep 1
  shot 10-workplan-done
  xdotool key Return
  sleep 0.5
  xdotool windowmove "$workplan" 1400 0

  # "Package of Raw Tiles": the package quote.
  xdotool mousemove --window "$main" 110 560 click 1
  quote=$(window_of '^Package quote')
  sleep 1
  import -window "$quote" "$OUT/11-package-quote.png"
  xdotool windowmove "$quote" 1400 0
fi

# "Tile Lib" > "Manage TileLib" opens the library manager; its first library is clicked.
xdotool mousemove --window "$main" 132 8 click 1
sleep 0.5
xdotool mousemove --window "$main" 179 29 click 1
sleep 1
if manager=$(xdotool search --onlyvisible --name '^Tile Lib Manage' | head -n 1) && [ -n "$manager" ]; then
  xdotool mousemove --window "$manager" 100 103 click 1
  sleep 1
  import -window "$manager" "$OUT/12-library-manager.png"
  # "Modify" opens the editor on that library; the manager moves aside.
  xdotool mousemove --window "$manager" 168 22 click 1
  sleep 1.5
  xdotool windowmove "$manager" 1010 400
  if editor=$(xdotool search --onlyvisible --name '^Tile Lib Editor' | head -n 1) && [ -n "$editor" ]; then
    xdotool windowmove "$editor" 0 0
    sleep 0.5
    import -window "$editor" "$OUT/13-library-editor.png"
  fi
fi
