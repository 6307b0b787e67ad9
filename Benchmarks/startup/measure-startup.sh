#!/usr/bin/env bash
# Start-up of the application against a bare QML window, run by hand:
#   Benchmarks/startup/measure-startup.sh [runs] [build-dir]
# For each run: milliseconds from the process start until its window is mapped
# on the X display, and its resident memory 10 s later. Prints the medians.
# Needs a display (starts Xvfb when there is none) and xdotool.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
runs="${1:-10}"
build="${2:-$here/../../build}"
orvane="$build/bin/orvane"
floor="$build/bin/startup-floor"

if [ -z "${DISPLAY:-}" ]; then
  Xvfb :131 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb' EXIT
  export DISPLAY=:131
  sleep 1
fi

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

measure() { # name, command...
  local name="$1"; shift
  local times=() memories=()
  for _ in $(seq "$runs"); do
    local home; home="$(mktemp -d)"
    mkdir -m 700 "$home/runtime"
    local start; start=$(date +%s%N)
    XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
      XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" ORVANE_AUDIO_SINK=fakesink \
      QT_QPA_PLATFORM=xcb "$@" >/dev/null 2>&1 &
    local pid=$!
    xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
    local shown; shown=$(date +%s%N)
    times+=($(( (shown - start) / 1000000 )))
    sleep 10
    memories+=($(awk '/VmRSS/ {print int($2/1024)}' "/proc/$pid/status"))
    kill "$pid"; wait "$pid" 2>/dev/null || true
    rm -rf "$home"
  done
  printf '%-8s start-up median %5s ms   resident memory median %4s MB   (runs: %s ms; %s MB)\n' "$name" \
    "$(printf '%s\n' "${times[@]}" | median)" "$(printf '%s\n' "${memories[@]}" | median)" \
    "${times[*]}" "${memories[*]}"
}

measure floor "$floor"
measure orvane "$orvane"
