#!/bin/sh
# Times the phases of a make target and prints them as a table at its end.
#   phase-time.sh LOG NAME COMMAND...   runs COMMAND, appends "NAME SECONDS" to LOG, keeps its status
#   phase-time.sh LOG --report          prints LOG as a table with the total
set -u
log=$1
shift
if [ "$1" = "--report" ]; then
    [ -f "$log" ] || exit 0
    awk '{ printf "  %-22s %6d s  %3d:%02d\n", $1, $2, $2 / 60, $2 % 60; total += $2 }
         END { printf "  %-22s %6d s  %3d:%02d\n", "total", total, total / 60, total % 60 }' "$log"
    exit 0
fi
name=$1
shift
start=$(date +%s)
status=0
"$@" || status=$?
end=$(date +%s)
echo "$name $((end - start))" >> "$log"
exit $status
