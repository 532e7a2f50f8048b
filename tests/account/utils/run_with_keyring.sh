#!/bin/sh
# Runs a test binary under a private D-Bus session with a fresh, unlocked gnome-keyring, so the
# keychain code talks to a real Secret Service without touching the user's own keyring.
set -eu
test_binary=$1
exec dbus-run-session -- sh -c '
  HOME=$(mktemp -d)
  export HOME
  trap "rm -rf \"$HOME\"" EXIT
  printf test | gnome-keyring-daemon --unlock --replace --daemonize --components=secrets >/dev/null
  "$0"
' "$test_binary"
