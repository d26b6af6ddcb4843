#!/usr/bin/env bash
# Configures and builds into the given directory; extra arguments go to cmake.
set -euo pipefail
dir=$1; shift
# Paths below the checkout are hashed relative to it, so a fresh clone anywhere reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "$0")/.." && pwd)}"
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" --parallel "${QD_JOBS:-$(nproc)}"
