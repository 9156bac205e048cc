#!/bin/bash
# demo.sh BUILD: prints the CUPS test page (a real PDF) through the whole driver and says what
# reached the printer. A private cupsd on 127.0.0.1 with its own configuration, spool and logs
# runs CUPS's own filters and the driver from its installed paths (inside the private mount
# namespace of tests/support/zv-sandbox, so nothing outside changes); the queue's device is the
# simulated printer (tools/zvsimprinter), reading the job from a named pipe that the queue's file
# device writes into. It takes the job as a strict printer and records what it decoded: the
# packets (its tools/zvjob-dump listing) and every page (decoded with tools/zvstream-dump's
# reader). A colour job on the colour sample PPD follows, with registration correction: its
# planes, shift runs and masks are read back and the rebuilt planes compared with the raster CUPS
# makes of the page. A grey job shows the driver's own grey-to-black conversion. A last job then
# takes the fallback, which writes the bare page-data stream itself.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-demo}" && pwd)
stage=$build/stage
pdf=/usr/share/cups/data/default-testpage.pdf
ppd=$root/ppd/Zorvan-LBP-M100.ppd
colour_ppd=$root/ppd/Zorvan-LBP-C510.ppd

if [ "${ZV_IN_SANDBOX:-}" != "1" ]; then
    exec "$root/tests/support/zv-sandbox" "$stage" --net -- "$0" "$build"
fi

work=$(mktemp -d /tmp/zv-demo.XXXXXX)
chmod 755 "$work"
cupsd_pid=
sim_pid=
finish() {
    for pid in $cupsd_pid $sim_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap finish EXIT

# A port on 127.0.0.1 that nothing listens on now.
while :; do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
done
mkdir -p "$work/etc" "$work/state" "$work/cache" "$work/log"
mkdir -m 0710 "$work/spool"
mkdir -m 1770 "$work/spool/tmp"
mkdir -m 0700 "$work/etc/ssl"
# The stand-in command-file filter of the roads keeps its notes here (it runs as lp).
mkdir -m 0777 "$work/cmdfilter"
cat > "$work/etc/cupsd.conf" <<CONF
LogLevel info
MaxLogSize 0
Listen 127.0.0.1:$port
Browsing Off
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$work/etc/cups-files.conf" <<CONF
ServerRoot $work/etc
StateDir $work/state
CacheDir $work/cache
RequestRoot $work/spool
TempDir $work/spool/tmp
ServerBin /usr/lib/cups
ServerKeychain $work/etc/ssl
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
Printcap $work/etc/printcap
FileDevice Yes
SetEnv ZVCMDFILTER_CONTROL $work/cmdfilter
User lp
Group lp
SystemGroup root
CONF
chmod 640 "$work/etc/cupsd.conf" "$work/etc/cups-files.conf"

/usr/sbin/cupsd -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" &
cupsd_pid=$!
export CUPS_SERVER=127.0.0.1:$port CUPS_ENCRYPTION=Never LANG=C
for _ in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

# Waits for a job to end; cupsd logs the end of every job at level info.
wait_job() {
    local state=pending
    for _ in $(seq 600); do
        if grep -q "\[Job $1\] Job completed\." "$work/log/error_log"; then
            state=completed
            break
        fi
        if grep -Eq "\[Job $1\] (Job stopped|Job aborted|Canceling|.*[Cc]anceled)" "$work/log/error_log"; then
            state=failed
            break
        fi
        sleep 0.5
    done
    if [ "$state" != completed ]; then
        echo "demo: job $1 did not complete ($state); the server's log says:" >&2
        tail -n 40 "$work/log/error_log" >&2
        exit 1
    fi
}

# Adds an accepting queue on a PPD whose device is a file; lpadmin warns that PPD drivers are
# deprecated, so only its failure is worth showing.
add_queue() {
    local said
    if ! said=$(lpadmin -p "$1" -E -v "file://$2" -P "$3" -o printer-error-policy=abort-job 2>&1); then
        echo "$said" >&2
        exit 1
    fi
}

# Prints a file to a queue, with any further arguments as lp options; the job number.
submit() {
    lp -d "$1" "${@:3}" "$2" | sed -n "s/^request id is $1-\([0-9]*\).*/\1/p"
}

# The simulated printer reads the queue's output from a named pipe; it ends when the job's writer
# closes the pipe, and exits 3 when it refused a packet.
mkfifo -m 0600 "$work/printer.fifo"
: > "$work/sim.state"
"$build/bin/zvsimprinter" --state "$work/sim.state" --record "$work/sim-record" --wire fd:3 \
    3<"$work/printer.fifo" 2> "$work/sim.err" &
sim_pid=$!

add_queue zvdemo "$work/printer.fifo" "$ppd"
# A two-page document: the CUPS test page twice, joined by Ghostscript.
document=$work/two-pages.pdf
gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile="$document" "$pdf" "$pdf"
job=$(submit zvdemo "$document")
echo "demo: printing two copies of $pdf as a two-page document, job $job on a private cupsd at 127.0.0.1:$port"
echo "demo: the queue's device is the simulated printer"
wait_job "$job"
if ! wait "$sim_pid"; then
    echo "demo: the simulated printer refused the job:" >&2
    cat "$work/sim.err" >&2
    exit 1
fi
sim_pid=
record=$work/sim-record
if ! grep -q '^job 0 recorded:' "$record/packets.log"; then
    echo "demo: the simulated printer received no whole job:" >&2
    tail -n 20 "$record/packets.log" >&2
    exit 1
fi
cp "$record/job-0.bin" "$work/device.out"
echo "demo: the simulated printer took the job: $(sed -n 's/^job 0 recorded: //p' "$record/packets.log")"
for image in "$record"/job-0-page-*.p[bg]m; do
    [ -e "$image" ] || continue
    echo "  $(basename "$image"): $(head -c 40 "$image" | sed -n 2p | tr ' ' x) pixels"
done

"$build/bin/zvjob-dump" --page-data "$work/pagedata.bin" "$work/device.out" > "$work/packets.txt"
"$build/bin/zvstream-dump" --decode --quiet "$work/pagedata.bin" > "$work/stream.txt"
received=$(stat -c %s "$work/device.out")
packets=$(grep -c '^#' "$work/packets.txt")
sends=$(grep -c '^#[0-9]* Send ' "$work/packets.txt" || true)
echo "demo: the device received $received bytes in $packets packets ($sends data packets):"
grep -v '^  ' "$work/packets.txt" | awk '{print $2}' | uniq -c | awk '{printf "  %s x%s\n", $2, $1}'
echo "demo: the data packets carry this page-data stream:"
sed 's/^/  /' "$work/stream.txt"
pages=$(sed -n 's/^stream: [0-9]* bytes, \([0-9]*\) page(s).*/\1/p' "$work/stream.txt")
ratio=$(sed -n 's/.*(ratio \(.*\))$/\1/p' "$work/stream.txt")
echo "demo: $pages page(s), $packets packets, $received bytes at the device, compression $ratio"

# Keep what the printer would have received, and the readable listings, beside the sources.
out=$root/demo-out
mkdir -p "$out"
cp "$work/device.out" "$out/printer-stream.bin"
cp "$work/pagedata.bin" "$out/page-data.bin"
cp "$work/packets.txt" "$out/packets.txt"
cp "$work/stream.txt" "$out/stream.txt"
rm -rf "$out/printer-record"
cp -r "$record" "$out/printer-record"
echo "demo: the printer's byte stream is in $out/printer-stream.bin (job, binder and document"
echo "      packets; listing in packets.txt), its page-data stream in $out/page-data.bin"
echo "      (listing in stream.txt), and the simulated printer's record (packet lines, job"
echo "      listing and decoded pages) in $out/printer-record"

# The test page in colour with registration correction. No printer answers the registration
# request here, so every shift is the line offset alone; the file device keeps the job stream.
add_queue zvdemo-colour "$work/colour.out" "$colour_ppd"
job=$(submit zvdemo-colour "$pdf")
echo "demo: $pdf in colour with registration correction, job $job on the colour queue:"
wait_job "$job"
"$build/bin/zvjob-dump" --page-data "$work/colour-pagedata.bin" "$work/colour.out" > "$work/colour-packets.txt"
cupsfilter -p "$colour_ppd" -m application/vnd.cups-raster "$pdf" > "$work/colour.ras" 2>/dev/null
if ! "$build/bin/zvstream-dump" --registration --quiet --raster "$work/colour.ras" \
        "$work/colour-pagedata.bin" > "$work/colour-stream.txt"; then
    sed 's/^/  /' "$work/colour-stream.txt"
    echo "demo: the colour job's planes do not come back as CUPS rendered them" >&2
    exit 1
fi
sed 's/^/  /' "$work/colour-stream.txt"
cp "$work/colour.out" "$out/colour-printer-stream.bin"
cp "$work/colour-stream.txt" "$out/colour-stream.txt"
echo "demo: the colour job's byte stream is in $out/colour-printer-stream.bin (listing in"
echo "      colour-stream.txt)"

# The test page in 8-bit grey: the page data generator turns grey into black dots itself through
# the colour engine and sends every three grey lines as two (400 lines per inch).
add_queue zvdemo-grey "$work/grey.out" "$ppd"
job=$(submit zvdemo-grey "$pdf" -o ColorModel=Gray8 -o ZVOutputAdjustment=False)
echo "demo: $pdf in 8-bit grey through the driver's own grey-to-black conversion, job $job:"
wait_job "$job"
"$build/bin/zvjob-dump" --page-data "$work/grey-pagedata.bin" "$work/grey.out" > "$work/grey-packets.txt"
"$build/bin/zvstream-dump" --decode --quiet "$work/grey-pagedata.bin" > "$work/grey-stream.txt"
sed 's/^/  /' "$work/grey-stream.txt"
cp "$work/grey.out" "$out/grey-printer-stream.bin"
cp "$work/grey-stream.txt" "$out/grey-stream.txt"
echo "demo: the grey job's byte stream is in $out/grey-printer-stream.bin (listing in"
echo "      grey-stream.txt)"

# The same document once more without the packet module program (taken away inside the
# sandbox only): the page data generator's fallback writes the bare page-data stream.
rm -f /usr/bin/zvpkmodulelumor
add_queue zvdemo-fallback "$work/fallback.out" "$ppd"
job=$(submit zvdemo-fallback "$document")
echo "demo: the same document without the packet module program, job $job (the fallback):"
wait_job "$job"
"$build/bin/zvstream-dump" --decode --quiet "$work/fallback.out" > "$work/fallback-stream.txt"
sed 's/^/  /' "$work/fallback-stream.txt"
cp "$work/fallback.out" "$out/fallback-stream.bin"
cp "$work/fallback-stream.txt" "$out/fallback-stream.txt"
echo "demo: the fallback's bare page-data stream is in $out/fallback-stream.bin (listing in"
echo "      fallback-stream.txt)"

# The two-way roads, after the jobs above.
. "$root/scripts/demo-roads-usb.sh"
# Then the roads over the network and the serial line.
. "$root/scripts/demo-roads-net.sh"
