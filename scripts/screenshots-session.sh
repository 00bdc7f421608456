#!/usr/bin/env bash
# The part of scripts/screenshots that runs inside the virtual X screen.
set -euo pipefail
"$PEBBLECRAFT_BIN" >"$OUT/${PREFIX}program.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# Screenshots are named with $PREFIX in front; positions below are in the
# program's units and become screen pixels at the display scale $SCALE.
PREFIX="${PREFIX:-}"
scale10=$(awk -v s="${SCALE:-1}" 'BEGIN { printf "%d", s * 10 + 0.5 }')
px() { echo $(( ($1 * scale10 + 5) / 10 )); }
shot() { import -window root "$OUT/$PREFIX$1.png"; }
shot_of() { import -window "$1" "$OUT/$PREFIX$2.png"; }
window_of() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
# t TEXT: a window title as the chosen language ($LANGUAGE_CODE) shows it, from
# the language's display-text table; English, or a title without a line, as it is.
t() {
  local table="$ROOT/resources/texts/${LANGUAGE_CODE:-en}.txt"
  [ -f "$table" ] && awk -v k="$1" 'index($0, k "=") == 1 { print substr($0, length(k) + 2); found = 1; exit }
                                    END { if (!found) print k }' "$table" || echo "$1"
}
# click WINDOW X Y [BUTTON]; hover WINDOW X Y
click() { xdotool mousemove --window "$1" "$(px "$2")" "$(px "$3")" click "${4:-1}"; }
hover() { xdotool mousemove --window "$1" "$(px "$2")" "$(px "$3")"; }

main=$(window_of '^Pebblecraft [0-9]')
start=$(window_of '^Pebblecraft$')
sleep 1
shot 01-start-screen

# "OK" (336,272; 369 x 41) closes the start screen.
click "$start" 520 292
sleep 0.5
shot 02-main-window
shot_of "$main" 02-main-window-only

# "New" in the tool strip opens the wizard (tool strip at the top of the client area).
click "$main" 40 45
sleep 1
if wizard=$(xdotool search --onlyvisible --name "^$(t 'Create New Mosaic Project')" | head -n 1) && [ -n "$wizard" ]; then
  shot 03-wizard
  shot_of "$wizard" 03-wizard-only
  # The "Pattern and Size" tab (with the matching choices), then back to "Source Picture".
  click "$wizard" 120 12
  sleep 0.5
  shot_of "$wizard" 03-wizard-pattern-and-size
  click "$wizard" 230 12
  sleep 0.5
  # "Make Mosaic" on the source picture tab, with the defaults.
  click "$wizard" 633 488
  sleep 6
  # The wizard closes once the mosaic is made; should it still be open, it
  # is moved aside so that the whole main window shows.
  shot 04-after-make-mosaic
  if xdotool search --onlyvisible --name "^$(t 'Create New Mosaic Project')" >/dev/null 2>&1; then
    shot_of "$wizard" 04-wizard-after-make-mosaic || true
    xdotool windowmove "$wizard" 1010 0 || true
  fi
  sleep 0.5
  shot_of "$main" 05-main-window-with-mosaic

  # The thumb view ("Thumb" in the tool strip) aside as well.
  click "$main" 564 45
  thumb=$(window_of "^$(t 'Thumb View')")
  xdotool windowmove "$thumb" 1010 600
  # Hand painting: tile 4 picked on the picker display, a diagonal of cells
  # painted with the left button, one of them given back its matched tile
  # with the right button, then the brush cursor over cell (6, 0).
  click "$main" 158 298
  for k in 0 1 2 3 4 5; do
    click "$main" $((256 + 32 * k)) $((104 + 32 * k))
    sleep 0.3
  done
  click "$main" 288 136 3
  sleep 0.3
  hover "$main" 448 104
  sleep 1
  shot_of "$main" 06-main-window-painted
  # View > Grid Overlay (Ctrl+G) and View > Sections (Ctrl+Shift+G) over the painted mosaic.
  xdotool windowfocus "$main" || true
  xdotool key ctrl+g ctrl+shift+g
  sleep 1
  shot_of "$main" 06-main-window-overlays
  xdotool key ctrl+g ctrl+shift+g
  sleep 0.3
  shot_of "$thumb" 07-thumb-view

  # "Pick Tile": the tile selector, then "Sort by Count".
  click "$main" 178 262
  selector=$(window_of "^$(t 'Tile Selector')")
  sleep 1
  click "$selector" 48 24
  sleep 1
  shot_of "$selector" 08-tile-selector
  xdotool windowmove "$selector" 1400 0

  # Plan/Order tab, "Picture": the workplan dialog; "Create Workplan" into a
  # folder of the temporary home.
  click "$main" 90 82
  sleep 0.5
  click "$main" 110 360
  workplan=$(window_of "^$(t 'Workplan Sheet Generator')")
  sleep 1
  shot_of "$workplan" 09-workplan-dialog
  mkdir -p "$HOME/workplan"
  click "$workplan" 100 384
  window_of "^$(t 'Select or create an empty Directory')" >/dev/null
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
  click "$main" 110 560
  quote=$(window_of "^$(t 'Package quote')")
  sleep 1
  shot_of "$quote" 11-package-quote
  xdotool windowmove "$quote" 1400 0
fi

# "Tile Lib" > "Manage TileLib" (its mnemonic M) opens the library manager; its first library is clicked.
click "$main" 212 8
sleep 0.5
xdotool key m
sleep 1
if manager=$(xdotool search --onlyvisible --name "^$(t 'Tile Lib Manage')" | head -n 1) && [ -n "$manager" ]; then
  click "$manager" 100 103
  sleep 1
  shot_of "$manager" 12-library-manager
  # "Modify" opens the editor on that library; the manager moves aside.
  click "$manager" 168 22
  sleep 1.5
  xdotool windowmove "$manager" 1010 400
  if editor=$(xdotool search --onlyvisible --name "^$(t 'Tile Lib Editor')" | head -n 1) && [ -n "$editor" ]; then
    xdotool windowmove "$editor" 0 0
    sleep 0.5
    shot_of "$editor" 13-library-editor
    xdotool windowmove "$editor" 1400 0
  fi
fi

# The whole mosaic fitted into the view (View > Fit, Ctrl+0), then the about
# box. The windows moved aside go off the screen first: at larger display
# scales the main window is wider than the place they were moved to.
read -r screen_w _ < <(xdotool getdisplaygeometry)
for w in "${wizard:-}" "${thumb:-}" "${selector:-}" "${workplan:-}" "${quote:-}" "${manager:-}" "${editor:-}"; do
  [ -n "$w" ] && { xdotool windowmove "$w" "$screen_w" 0 || true; }
done
if [ -n "${wizard:-}" ]; then
  xdotool windowfocus "$main" || true
  sleep 0.3
  xdotool key ctrl+0
  sleep 1
  shot_of "$main" 14-main-window-fitted
fi
# The about box from the keyboard, "Help" > "About" (mnemonics H and A), so
# that no position on the screen matters; should the menu not open it, the
# tool strip's Info button (its place at the display scale) is clicked.
xdotool windowfocus "$main" || true
sleep 0.3
xdotool key alt+h
sleep 0.5
xdotool key a
sleep 1
if ! xdotool search --onlyvisible --name "^$(t 'About')\$" >/dev/null; then
  xdotool key Escape
  sleep 0.3
  click "$main" 864 45
  sleep 1
fi
if about=$(xdotool search --onlyvisible --name "^$(t 'About')\$" | head -n 1) && [ -n "$about" ]; then
  sleep 0.5
  shot_of "$about" 15-about-box
fi
