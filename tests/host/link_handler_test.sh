#!/usr/bin/env bash
# The lumora:// handler as scripts/run registers it, opened by xdg-open in a session with no known
# desktop (xdg-open then reads the entry itself). A stand-in program records what it was given; it
# sits once at a plain path and once under a folder with a blank and a quote mark.
set -euo pipefail

register=${1:?usage: link_handler_test.sh <register-link-handler>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

link='lumora://article?id=a1b2&from=test page'
failures=0

check_opens() { # <folder of the stand-in>
  local folder=$1
  rm -rf "$work/home"
  mkdir -p "$folder" "$work/home"
  cat >"$folder/lumora" <<'EOF'
#!/bin/sh
for arg in "$@"; do printf '%s\n' "$arg"; done >"$RECORDED"
EOF
  chmod +x "$folder/lumora"
  rm -f "$work/recorded"
  # A bare X session: no desktop named anywhere xdg-open looks.
  local session=(env -i PATH="/usr/bin:/bin" HOME="$work/home" XDG_DATA_HOME="$work/home/data"
    XDG_CONFIG_HOME="$work/home/config" XDG_DATA_DIRS="$work/none" DISPLAY=:0 RECORDED="$work/recorded")
  if ! "${session[@]}" "$register" "$folder/lumora"; then
    echo "FAIL: registering $folder/lumora"
    failures=$((failures + 1))
    return
  fi
  desktop-file-validate "$work/home/data/applications/lumora.desktop" ||
    { echo "FAIL: the entry for $folder does not validate"; failures=$((failures + 1)); }
  local status=0
  "${session[@]}" xdg-open "$link" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "FAIL: xdg-open exited with $status for $folder"
    failures=$((failures + 1))
  elif [[ "$(cat "$work/recorded" 2>/dev/null)" != "$link" ]]; then
    echo "FAIL: the program under $folder got '$(cat "$work/recorded" 2>/dev/null)' instead of the link"
    failures=$((failures + 1))
  else
    echo "ok: xdg-open handed the link to $folder/lumora"
  fi
}

check_opens "$work/plain/bin"
check_opens "$work/my \"clone\" (2)/bin"

# A program that is not there is refused, not registered.
if env -i PATH="/usr/bin:/bin" HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
  XDG_CONFIG_HOME="$work/home/config" "$register" "$work/missing/lumora" 2>/dev/null; then
  echo "FAIL: a missing program was registered"
  failures=$((failures + 1))
fi

echo "link handler failures: $failures"
[[ $failures -eq 0 ]]
