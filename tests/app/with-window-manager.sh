#!/usr/bin/env bash
# Runs a command on a private X server with a window manager (openbox), which frames and places windows as a
# desktop does: `with-window-manager.sh command [arguments...]`.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" bash -c '
  ready=$(mktemp -d)
  openbox --startup "touch $ready/up" >/dev/null 2>&1 &
  wm=$!
  # The command starts once the window manager manages windows: one that starts later frames windows
  # already up, as no desktop does.
  for _ in $(seq 1 100); do
    [ -e "$ready/up" ] && break
    sleep 0.1
  done
  rm -rf "$ready"
  status=0
  QT_QPA_PLATFORM=xcb "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  exit "$status"
' with-window-manager "$@"
