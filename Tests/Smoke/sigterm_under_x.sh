#!/usr/bin/env bash
# The real program under a real X server: with a data file open and the
# "save changes?" question up, SIGTERM must end it within 10 seconds and the
# modified workspace must be kept in the emergency folder of a home made for
# this run. Exit 77 (skipped) when xvfb-run or xdotool is missing, unless
# CI=true, where that fails.
# Usage: sigterm_under_x.sh QYNTEL_BINARY DATA_FILE
set -u
qyntel="$1"
data="$2"

missing=""
for tool in xvfb-run xdotool xauth; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  if [ "${CI:-}" = true ]; then
    echo "missing under CI:$missing (scripts/setup installs them)" >&2
    exit 1
  fi
  echo "skipped: missing$missing" >&2
  exit 77
fi
if [ ! -x "$qyntel" ] || [ ! -f "$data" ]; then
  echo "missing: $qyntel or $data" >&2
  exit 1
fi

home="$(mktemp -d "${TMPDIR:-/tmp}/qy-sigterm-XXXXXX")"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Desktop" "$home/run"
chmod 700 "$home/run"

cat > "$home/inside.sh" <<'INSIDE'
set -u
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
"$QY_BINARY" "$QY_DATA" 2>"$HOME/stderr.txt" &
pid=$!
window=""
for _ in $(seq 1 150); do
  window="$(xdotool search --name 'Workspace' 2>/dev/null | head -1)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window came" >&2; exit 1; }
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "no workspace window within 30 s" >&2
  kill -9 "$pid"
  exit 1
fi
# Quit from the keyboard: the modified workspace asks whether to save, and
# nobody answers.
xdotool windowactivate --sync "$window" >/dev/null 2>&1
xdotool key --window "$window" ctrl+q
sleep 1
kill -TERM "$pid"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "still running 10 s after SIGTERM" >&2
  kill -9 "$pid"
  exit 1
fi
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "ended with status $status" >&2
  cat "$HOME/stderr.txt" >&2
  exit 1
fi
INSIDE

HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
XDG_RUNTIME_DIR="$home/run" QY_BINARY="$qyntel" QY_DATA="$data" \
  xvfb-run -a -s "-screen 0 1600x1000x24" bash "$home/inside.sh" || exit 1

kept="$(find "$home/Desktop/Qyntel Emergency Save" -type f 2>/dev/null | head -1)"
if [ -z "$kept" ]; then
  echo "no workspace kept in $home/Desktop/Qyntel Emergency Save" >&2
  cat "$home/stderr.txt" >&2
  exit 1
fi
if [ "$(head -c 6 "$kept")" != "Qyntel" ]; then
  echo "the kept file is no workspace: $kept" >&2
  exit 1
fi
echo "kept: $kept"
exit 0
