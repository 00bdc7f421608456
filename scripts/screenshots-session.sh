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
  # "Make Mosaic" on the source picture tab, with the defaults.
  xdotool mousemove --window "$wizard" 633 488 click 1
  sleep 6
  import -window "$wizard" "$OUT/04-wizard-after-make-mosaic.png"
  shot 04-after-make-mosaic
  # The wizard moved aside, so that the whole main window shows.
  xdotool windowmove "$wizard" 1010 0
  sleep 0.5
  import -window "$main" "$OUT/05-main-window-with-mosaic.png"
fi

# "Tile Lib" > "Manage TileLib" opens the library manager; its first library is clicked.
xdotool mousemove --window "$main" 132 8 click 1
sleep 0.5
xdotool mousemove --window "$main" 179 29 click 1
sleep 1
if manager=$(xdotool search --onlyvisible --name '^Tile Lib Manage' | head -n 1) && [ -n "$manager" ]; then
  xdotool mousemove --window "$manager" 100 103 click 1
  sleep 1
  import -window "$manager" "$OUT/06-library-manager.png"
  # "Modify" opens the editor on that library; the manager moves aside.
  xdotool mousemove --window "$manager" 168 22 click 1
  sleep 1.5
  xdotool windowmove "$manager" 1010 400
  if editor=$(xdotool search --onlyvisible --name '^Tile Lib Editor' | head -n 1) && [ -n "$editor" ]; then
    xdotool windowmove "$editor" 0 0
    sleep 0.5
    import -window "$editor" "$OUT/07-library-editor.png"
  fi
fi
