#!/bin/sh
# Installs the Debian packages the build, the tests, the demo and the benchmarks need.
# Runs apt-get update only when something is missing, so a ready machine is left alone.
set -eu

PACKAGES="
cmake
make
ninja-build
g++
clang
clang-format
lld
libclang-rt-14-dev
libtsan2
pkg-config
googletest
libgtest-dev
libgmock-dev
libbenchmark-dev
libcups2-dev
libcupsimage2-dev
libxml2-dev
libcrypt-dev
libxml2-utils
cups
cups-daemon
cups-client
cups-filters
cups-bsd
ghostscript
libjbig-dev
jbigkit-bin
libtiff-dev
libtiff-tools
liblcms2-dev
liblcms2-utils
python3
util-linux
iproute2
printer-driver-brlaser
printer-driver-hpcups
printer-driver-foo2zjs
valgrind
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-deps: missing packages:$missing (run as root to install them)" >&2
        exit 1
    fi
    echo "install-deps: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends $missing
fi
