#!/bin/sh
# Checks every C and C++ source of the tree against .clang-format without changing any file. The
# folders are taken from the checkout itself (no git needed), leaving out build folders made
# inside it. Usage: check-format.sh [SOURCE-FOLDER]
set -eu
cd "${1:-.}"

if ! command -v clang-format >/dev/null 2>&1; then
    echo "check-format: clang-format is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

# Top-level folders only: hidden ones are skipped by the pattern, and a folder holding a
# CMakeCache.txt is a build folder whose generated files are not ours to style.
set --
for dir in */; do
    dir=${dir%/}
    [ -f "$dir/CMakeCache.txt" ] && continue
    set -- "$@" "$dir"
done

if ! find "$@" -type f \( -name '*.cc' -o -name '*.h' -o -name '*.c' \) -print0 |
    xargs -0 -r -P 4 -n 64 clang-format --style=file --dry-run -Werror; then
    echo "check-format: the files named above drift from .clang-format;" \
        "clang-format -i FILE fixes them" >&2
    exit 1
fi
