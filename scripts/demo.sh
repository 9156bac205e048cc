#!/bin/sh
# Prints a sample page through the driver as far as it stands and says what came out.
#
# Renders a two-page job to CUPS raster with Ghostscript, runs the host filter (zvrastertozv),
# the print job front end and the page data generator from their installed paths inside the
# sandbox, with the front end's debug dump on and the packet module program out of reach (so the
# generator writes the bare page-data stream to the filter's output), and reports what was
# written: the filter's log, what the stream holds (read back by zvstream-dump) and the dump
# folder (copied into demo-out/).
set -eu

build=${1:-build-demo}
top=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) ;; *) build=$top/$build ;; esac
out=$top/demo-out
ppd=$top/ppd/Zorvan-LBP-M100.ppd

if [ "$(id -u)" -ne 0 ]; then
    echo "demo: needs root (the driver runs from its installed paths in a private mount namespace)" >&2
    exit 1
fi

rm -rf "$out"
mkdir -p "$out"

cat > "$out/testpage.ps" <<'PS'
%!PS
/Helvetica-Bold findfont 48 scalefont setfont
72 720 moveto (Zorvan LBP-M100 test page) show
/Helvetica findfont 18 scalefont setfont
72 680 moveto (Rendered by Ghostscript, printed through zvrastertozv and liblumofilterr.) show
4 setlinewidth 72 200 451 420 rectstroke
0 1 9 { dup 45 mul 72 add 100 moveto 0.1 mul setgray 40 40 rlineto 0 -40 rlineto closepath fill } for
showpage
/Courier findfont 10 scalefont setfont
1 1 60 { /l exch def 60 780 l 12 mul sub moveto (Page 2: lines of text to show the band compression at work.) show } for
showpage
PS

echo "demo: rendering a two-page job to CUPS raster (600 dpi, 1 bit black)"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=cups -dcupsColorSpace=3 -dcupsBitsPerColor=1 -r600 \
   -sPAPERSIZE=a4 -sOutputFile="$out/testpage.ras" "$out/testpage.ps" > "$out/gs.log" 2>&1
echo "demo:   $out/testpage.ras ($(wc -c < "$out/testpage.ras") bytes)"

marker=$out/.started
touch "$marker"
echo "demo: running the host filter with the queue's PPD and the debug dump on,"
echo "demo: without the packet module program (the page data generator's fallback)"
set +e
"$top/tests/support/zv-sandbox" "$build/stage" -- \
    sh -c 'rm -f /usr/bin/zvpkmodulelumor && exec "$@"' demo \
    env PPD="$ppd" /usr/lib/cups/filter/zvrastertozv 1 "${SUDO_USER:-root}" testpage 1 \
    "ZV_PdlWrapper_DebugMode=1" "$out/testpage.ras" > "$out/pagedata.bin" 2> "$out/filter.log"
rc=$?
set -e

echo "demo: filter exit status $rc; its log ($out/filter.log):"
# The front end's failure lines end in a yen sign and "n" instead of a newline.
sed 's/\xc2\xa5n/\xc2\xa5n\n/g' "$out/filter.log" | sed '/^$/d; s/^/demo:   /' | head -n 20
echo "demo: page data on the filter's output: $out/pagedata.bin ($(wc -c < "$out/pagedata.bin") bytes)"
if [ -x "$build/bin/zvstream-dump" ] && [ -s "$out/pagedata.bin" ]; then
    "$build/bin/zvstream-dump" --decode "$out/pagedata.bin" > "$out/pagedata.txt" 2>&1 || true
    echo "demo: what the stream holds (zvstream-dump --decode, all of it in $out/pagedata.txt):"
    grep -v 'TransferHalftoneImage' "$out/pagedata.txt" | sed 's/^/demo:   /'
    echo "demo:   ... $(grep -c 'TransferHalftoneImage' "$out/pagedata.txt") TransferHalftoneImage commands (one per band)"
fi

found=0
for folder in /tmp/zvdrv*; do
    [ -d "$folder" ] && [ "$folder" -nt "$marker" ] || continue
    found=1
    name=$(basename "$folder")
    cp -r "$folder" "$out/$name"
    rm -rf "$folder"
    echo "demo: the front end's dump folder $folder (copied to $out/$name):"
    for file in "$out/$name"/*; do
        echo "demo:   $(basename "$file"): $(wc -c < "$file") bytes"
    done
    if [ -f "$out/$name/1.pbm" ]; then
        echo "demo:   page 1 image header: $(head -c 24 "$out/$name/1.pbm" | tr -c '[:print:]' ' ' | cut -d' ' -f1-3)"
    fi
    if [ -f "$out/$name/optlist.txt" ]; then
        echo "demo:   options handed to the front end: $(wc -l < "$out/$name/optlist.txt")"
    fi
done
[ $found -eq 1 ] || echo "demo: no dump folder was written"

if [ "$rc" -eq 0 ]; then
    echo "demo: the job went through: page data above, dump in the folder above."
elif [ ! -e "$build/stage/usr/lib/Zorvan/CUPS_QLMR/Libs/libzorvanlumor.so" ]; then
    echo "demo: the page data generator (libzorvanlumor) is not built yet, so the job stops"
    echo "demo: after the dump's start: the front end reports that it cannot load it (line 514)."
else
    # The driver is built piece by piece: say where the job stops today.
    echo "demo: the job stops at: $(grep '^ERROR:' "$out/filter.log" | head -n 1 | sed 's/\xc2\xa5n.*//')"
fi
rm -f "$marker"
