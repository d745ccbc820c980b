#!/bin/sh
# Runs a test command on a session bus of its own with a throwaway Secret
# Service keyring, unlocked, under a throwaway HOME: the tests of the kept
# logins never see the person's own keyring. Exit status 77 (skipped) when a
# program is missing; under CI=true that is a failure instead.
set -u
for program in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "keyring tests skipped: $program is not installed"
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
done
home=$(mktemp -d "${TMPDIR:-/tmp}/qy-keyring-XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/run"
chmod 700 "$home" "$home/run"
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
XDG_RUNTIME_DIR="$home/run" \
dbus-run-session -- sh -c '
  printf "%s" "throwaway-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
  QY_TEST_KEYRING=1 "$@"' sh "$@"
