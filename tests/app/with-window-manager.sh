#!/usr/bin/env bash
# Runs a command on a private X server with a window manager (openbox), which frames and places windows as a
# desktop does: `with-window-manager.sh [--screen WIDTHxHEIGHT] [--panel PIXELS] command [arguments...]`.
# The screen is 1400x900 unless given; a panel keeps that many pixels at the screen's bottom out of the work
# area, as a desktop's task bar does.
set -euo pipefail
screen=1400x900
panel=0
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen=$2; shift 2 ;;
    --panel) panel=$2; shift 2 ;;
    *) break ;;
  esac
done
config=$(mktemp)
trap 'rm -f "$config"' EXIT
sed "s|<bottom>0</bottom>|<bottom>$panel</bottom>|" /etc/xdg/openbox/rc.xml >"$config"
xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" bash -c '
  config=$1
  shift
  ready=$(mktemp -d)
  openbox --config-file "$config" --startup "touch $ready/up" >/dev/null 2>&1 &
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
' with-window-manager "$config" "$@"
