#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Quick when all are present.
#   tools/install-deps.sh [fuzz]    fuzz: also clang and its sanitizer and libFuzzer runtimes
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev libqscintilla2-qt6-dev qt6-base-private-dev
    libsqlite3-dev zlib1g-dev
    fonts-dejavu-core fonts-noto-mono xvfb xdotool openbox
    poppler-utils
    python3-pyftpdlib vsftpd
)
case "${1:-}" in
"") ;;
fuzz)
    # Packages go in without what they only recommend, and clang-14 reaches the runtimes that
    # -fsanitize=fuzzer,address,undefined links only by a recommendation; llvm brings
    # llvm-symbolizer, which gives a crash's stack trace its function names and lines.
    packages+=(clang libclang-rt-14-dev llvm)
    ;;
*)
    echo "usage: tools/install-deps.sh [fuzz]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# The FTP tests start their own servers on free loopback ports; the vsftpd package's own daemon
# on port 21 must not start, so service starts are refused while the packages are installed.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    own_policy=1
fi
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
[ "$own_policy" -eq 0 ] || $sudo rm -f "$policy"
# Where a service manager exists, keep the daemon from starting at boot as well.
if command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now vsftpd >/dev/null 2>&1 || true
fi
