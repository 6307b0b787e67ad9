#!/usr/bin/env bash
# Start-up of the application against a bare QML window, run by hand:
#   Benchmarks/startup/measure-startup.sh [runs] [build-dir]
# For each run: milliseconds from the process start until the scene graph has
# rendered the first frame of its window, and the resident memory 10 s later
# (with the part that the software OpenGL driver's own code takes under Xvfb).
# Prints the medians. Needs a display (starts Xvfb when there is none).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
runs="${1:-10}"
build="${2:-$here/../../build}"
orvane="$build/bin/orvane"
floor="$build/bin/startup-floor"

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 131 160); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb' EXIT
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    break
  done
fi

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# Resident memory of a process in MB, and the part of it that is the software
# rasteriser's code (libLLVM and the swrast driver, absent with a GPU driver).
resident() { awk '/^VmRSS/ {print int($2/1024)}' "/proc/$1/status"; }
rasteriser() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / {lib = ($6 ~ /libLLVM|swrast_dri/)} /^Rss:/ && lib {kb += $2} END {print int(kb/1024)}' \
    "/proc/$1/smaps"
}
# Where the rest is, in MB: font files (pages of the glyph outlines read),
# the main heap, anonymous memory (other threads' heaps: the renderer's
# textures and render targets; the QML engine), everything else (libraries).
breakdown() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / {p = $6; c = "libraries"
         if (p ~ /libLLVM|swrast_dri/) c = "rasteriser"; else if (p ~ /\.(ttc|ttf|otf)$/) c = "fonts"
         else if (p == "[heap]") c = "heap"; else if (p == "" || p ~ /^\[/) c = "anonymous"}
       /^Rss:/ {kb[c] += $2}
       END {printf "fonts %d, heap %d, anonymous %d, libraries %d", kb["fonts"]/1024, kb["heap"]/1024, kb["anonymous"]/1024, kb["libraries"]/1024}' \
    "/proc/$1/smaps"
}

measure() { # name, command...
  local name="$1"; shift
  local times=() memories=() drivers=() last_breakdown=""
  # The caches (GStreamer's plugin registry, compiled shaders) stay from run to
  # run, as on a listener's machine; a first run that is not counted fills them.
  local cache; cache="$(mktemp -d)"
  for run in $(seq 0 "$runs"); do
    local home; home="$(mktemp -d)"
    mkdir -m 700 "$home/runtime"
    local start; start=$(date +%s%3N)
    # The render loop logs each frame it has rendered, stamped with the wall clock.
    XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
      XDG_CACHE_HOME="$cache" XDG_STATE_HOME="$home/state" ORVANE_AUDIO_SINK=fakesink \
      TZ=UTC0 QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" \
      QT_MESSAGE_PATTERN='%{time yyyy-MM-ddThh:mm:ss.zzz} %{message}' "$@" >"$home/log" 2>&1 &
    local pid=$!
    sleep 10
    # The first frame that drew and swapped something (the render loop's very
    # first pass, before the window is exposed, renders nothing).
    local stamp; stamp=$(awk '/frame rendered/ && !/render=0, swap=0/ {print $1; exit}' "$home/log")
    if [ -z "$stamp" ]; then
      echo "$name: no frame rendered within 10 s" >&2
      kill "$pid"; exit 1
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$name: the process ended before its memory was read (run $run):" >&2
      tail -5 "$home/log" >&2
      [ "$run" -gt 0 ] && exit 1
    fi
    if [ "$run" -gt 0 ]; then
      times+=($(( $(TZ=UTC0 date -d "$stamp" +%s%3N) - start )))
      memories+=($(resident "$pid"))
      drivers+=($(rasteriser "$pid"))
      [ "$run" -eq "$runs" ] && last_breakdown="$(breakdown "$pid")"
    fi
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
    rm -rf "$home"
  done
  rm -rf "$cache"
  printf '%-8s first frame median %5s ms   resident memory median %4s MB, of it software rasteriser %3s MB\n' \
    "$name" "$(printf '%s\n' "${times[@]}" | median)" "$(printf '%s\n' "${memories[@]}" | median)" \
    "$(printf '%s\n' "${drivers[@]}" | median)"
  printf '         runs: %s ms; %s MB\n' "${times[*]}" "${memories[*]}"
  printf '         last run, MB: %s\n' "$last_breakdown"
}

measure floor "$floor"
measure orvane "$orvane"
