# demo-roads-usb.sh: the two-way roads over USB, read by scripts/demo.sh after its own jobs, inside
# the same sandbox and against the same private cupsd (it uses demo.sh's $root, $build, $work,
# $out, $document, wait_job and submit).
#
# The printer is the simulated printer speaking the USB multi-channel link on a Unix socket; CUPS
# reaches it through the test backend installed as "usb" (inside the sandbox only). The queue is
# on the sample PPD, which is two-way over USB as it ships; its test copy adds the command-file
# filter and the analyzer's tray keys (tests/roads/fixtures/test-ppd-keys), and the printer starts
# from the roads' state file (tests/roads/fixtures/road-printer.state: two trays, the cassette
# holding a thick medium, black toner at 80 per cent).

# The fallback job above took the packet module program away; the roads need it back.
ln -sf "$build/bin/zvpkmodulelumor" /usr/bin/zvpkmodulelumor
# The cache folders as the installation makes them: the two-way filters run as lp.
mkdir -p -m 0755 /var/cache/Zorvan
mkdir -p -m 0775 /var/cache/Zorvan/CUPS_QLMR
chown root:lp /var/cache/Zorvan/CUPS_QLMR
chmod 0775 /var/cache/Zorvan/CUPS_QLMR
# The test backend as "usb" (without group or other permissions cupsd runs it as root) and the
# stand-in command-file filter.
install -m 0700 "$build/bin/zv_test_backend" /usr/lib/cups/backend/usb
install -m 0755 "$build/bin/zvcmdfilter" /usr/lib/cups/filter/zvcmdfilter

road_ppd=$work/road.ppd
sed "/^\*cupsFilter2:/r $root/tests/roads/fixtures/test-ppd-keys" "$ppd" > "$road_ppd"
road_state=$work/road.state
cp "$root/tests/roads/fixtures/road-printer.state" "$road_state"

# Starts the simulated printer on the USB link at a socket of the work folder; its record goes to
# the folder named.
start_usb_printer() {
    rm -rf "$2"
    mkfifo -m 0600 "$work/usb-printer.said"
    "$build/bin/zvsimprinter" --state "$road_state" --record "$2" --wire "usblink:$1" \
        > "$work/usb-printer.said" 2> "$work/usb-printer.err" &
    sim_pid=$!
    local said
    read -r said < "$work/usb-printer.said"
    rm -f "$work/usb-printer.said"
    if [ "${said%% *}" != listening ]; then
        echo "demo: the simulated printer did not start:" >&2
        cat "$work/usb-printer.err" >&2
        exit 1
    fi
}

# Stops the simulated printer; it exits 3 when it refused a packet (its standard error in the file
# named, by default the USB printer's).
stop_usb_printer() {
    kill "$sim_pid" 2>/dev/null || true
    local status=0
    wait "$sim_pid" 2>/dev/null || status=$?
    sim_pid=
    if [ "$status" = 3 ]; then
        echo "demo: the simulated printer refused a packet:" >&2
        cat "${1:-$work/usb-printer.err}" >&2
        exit 1
    fi
}

# What the printer took on the link: the job, the link channels and the requests on channel 2.
report_usb_link() {
    local log=$1/packets.log
    echo "  the printer took $(sed -n 's/^job 0 recorded: //p' "$log") over the link"
    echo "  link channels opened: $(sed -n 's/^link: Open channel \([0-9]*\) result 0$/\1/p' "$log" | sort -u | paste -sd ' ')"
    echo "  administrative requests on channel 2: $(grep -c '^<- ' "$log")"
    grep '^<- ' "$log" | awk '{print $2}' | sort | uniq -c | awk '{printf "    %s x%s\n", $2, $1}'
}

# The USB link road: the two-page document to a usb:// queue; the job goes on link channel 1, the
# packet module program's requests for this model on channel 2.
usb_socket=$work/usb-link.sock
usb_record=$work/usb-link-record
start_usb_printer "$usb_socket" "$usb_record"
if ! said=$(lpadmin -p zvdemo-usb -E -v "usb://sim$usb_socket" -P "$road_ppd" \
        -o printer-error-policy=abort-job 2>&1); then
    echo "$said" >&2
    exit 1
fi
job=$(submit zvdemo-usb "$document")
echo "demo: USB link: the two-page document to a usb:// queue, job $job; the printer speaks the"
echo "      USB multi-channel link behind the test backend as \"usb\""
wait_job "$job"
for _ in $(seq 120); do
    grep -q '^job 0 recorded:' "$usb_record/packets.log" 2>/dev/null && break
    sleep 0.5
done
report_usb_link "$usb_record"
"$build/bin/zvjob-dump" --page-data "$work/usb-pagedata.bin" "$usb_record/job-0.bin" \
    > "$work/usb-packets.txt"
"$build/bin/zvstream-dump" --decode --quiet "$work/usb-pagedata.bin" > "$work/usb-stream.txt"
sed 's/^/  /' "$work/usb-stream.txt"
stop_usb_printer
rm -rf "$out/usb-link"
mkdir -p "$out/usb-link"
cp -r "$usb_record" "$out/usb-link/printer-record"
cp "$work/usb-packets.txt" "$work/usb-stream.txt" "$out/usb-link/"
echo "demo: the USB link road's record (packet lines, job listing, decoded pages) is in"
echo "      $out/usb-link"
