#!/usr/bin/env bash
# Runs a command on a private X server with a window manager (openbox), which frames and places windows as a
# desktop does: `with-window-manager.sh command [arguments...]`.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  status=0
  QT_QPA_PLATFORM=xcb "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  exit "$status"
' with-window-manager "$@"
