#!/bin/sh
# Prints a sample page through the driver as far as it stands and says what came out.
set -eu
build=${1:-build-demo}
echo "demo: nothing to show yet in $build"
