#!/bin/sh
# Runs interaction_latency_bench under a private Xvfb screen of 1920 x 1080.
#   bench/interaction_latency.sh [build dir] [--tries N] [--before-tries N]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build/release"
if [ $# -gt 0 ] && [ -d "$1" ]; then BUILD=$1; shift; fi
RUNTIME=$(mktemp -d)
chmod 700 "$RUNTIME"
trap 'rm -rf "$RUNTIME"' EXIT
XDG_RUNTIME_DIR="$RUNTIME" xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD/bench/interaction_latency_bench" "$@"
