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

# Waits until the printer in the record folder named has recorded its first job whole; a job the
# printer never recorded ends the demo rather than reporting nothing.
wait_recorded() {
    for _ in $(seq 120); do
        grep -q '^job 0 recorded:' "$1/packets.log" 2>/dev/null && return 0
        sleep 0.5
    done
    echo "demo: the simulated printer recorded no whole job in $1" >&2
    exit 1
}

# A road state file as it reads once the cassette is taken out (the tray list keeps Tray1 alone)
# and the black toner runs low, written to standard output.
changed_road_state() {
    sed -e 's/^attr 601 2150 u8:2 \(.*u32:250\) u8:3 .*$/attr 601 2150 u8:1 \1/' \
        -e 's/^ex-status-word 2 0x5$/ex-status-word 2 0x1/' \
        -e 's/^ex-consumable 0 0x0$/ex-consumable 0 0x1/' \
        -e 's/^ex-consumable 10 0x50000000$/ex-consumable 10 0x05000000/' \
        "$1"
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
wait_recorded "$usb_record"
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

# The USB socket road: while a job holds the printer's USB link (the printer keeps back its credit
# on link channel 1 until the demo lets go), zvbidi-query on the same queue reaches the printer
# through the relay's routing: the queue is busy, so the route is "sock_usb_lumo", whose plug-in
# sends each packet to the socket relay of the job's USB port, onto channel 2 of the job's link.
# Once the job has completed, the idle queue's status query takes the command-file route: a command
# job whose filter (zvcmdfilter in its road mode) asks the printer over that job's own link.
sock_socket=$work/usb-sock.sock
sock_record=$work/usb-sock-record
sock_relay=/var/cache/Zorvan/CUPS_QLMR/zvdemo-sock
# The state file is replaced whole, as the printer reads it again when it changed.
set_road_state() {
    cat "$root/tests/roads/fixtures/road-printer.state" "$@" > "$road_state.new"
    mv "$road_state.new" "$road_state"
}
# One reply of zvbidi-query as xml.etree reads it, indented.
show_reply() {
    python3 "$root/tests/platform/vlpd_utilr/dict_lines.py" "$1" | sed 's/^/    /'
}
# Runs zvbidi-query on the socket road's queue; its output goes to the file named.
query_sock() {
    if ! /usr/bin/zvbidi-query zvdemo-sock "$1" > "$2" 2> "$work/query.err"; then
        echo "demo: zvbidi-query zvdemo-sock $1 failed:" >&2
        cat "$work/query.err" >&2
        exit 1
    fi
}

printf 'fault link-hold-print\n' > "$work/hold.state"
set_road_state "$work/hold.state"
start_usb_printer "$sock_socket" "$sock_record"
if ! said=$(lpadmin -p zvdemo-sock -E -v "usb://sim$sock_socket" -P "$road_ppd" \
        -o printer-error-policy=abort-job 2>&1); then
    echo "$said" >&2
    exit 1
fi
printf 'road\n' > "$work/cmdfilter/mode"
rm -f "$work/cmdfilter/record"
job=$(submit zvdemo-sock "$document")
for _ in $(seq 240); do
    grep -q '^link: channel 1 answers held' "$sock_record/packets.log" 2>/dev/null &&
        [ -S "$sock_relay" ] && break
    sleep 0.5
done
if [ ! -S "$sock_relay" ]; then
    echo "demo: job $job did not open its port's socket relay:" >&2
    tail -n 40 "$work/log/error_log" >&2
    exit 1
fi
echo "demo: USB socket: job $job holds the link of queue zvdemo-sock (the printer keeps back its"
echo "      credit on channel 1); zvbidi-query goes through the job's relay socket $sock_relay"
query_sock status "$work/sock-status.xml"
echo "  status:"
show_reply "$work/sock-status.xml"
query_sock consumables "$work/sock-consumables.xml"
echo "  consumables:"
show_reply "$work/sock-consumables.xml"
query_sock info "$work/sock-info.txt"
echo "  option values, then the cache files of PrinterInfo/zvdemo-sock:"
sed 's/^/    /' "$work/sock-info.txt"
echo "  trays (Tray_list.xml):"
show_reply "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/zvdemo-sock/Tray_list.xml"

# Let go: the job completes.
set_road_state
wait_job "$job"
wait_recorded "$sock_record"
echo "demo: USB socket: the demo let go; job $job completed"
report_usb_link "$sock_record"

# Idle, with the cassette taken out and the black toner low: the command-file route.
changed_road_state "$root/tests/roads/fixtures/road-printer.state" > "$road_state.new"
mv "$road_state.new" "$road_state"
query_sock status "$work/sock-idle-status.xml"
query_sock consumables "$work/sock-idle-consumables.xml"
echo "demo: USB socket: the idle queue answered through a command job and zvcmdfilter, after the"
echo "      cassette was taken out and the toner ran low ($(grep -c '^road: printer replied' "$work/cmdfilter/record") replies over the command jobs' link):"
echo "  status:"
show_reply "$work/sock-idle-status.xml"
echo "  consumables:"
show_reply "$work/sock-idle-consumables.xml"
stop_usb_printer
rm -rf "$out/usb-socket"
mkdir -p "$out/usb-socket"
cp -r "$sock_record" "$out/usb-socket/printer-record"
cp -r /var/cache/Zorvan/CUPS_QLMR/PrinterInfo/zvdemo-sock "$out/usb-socket/PrinterInfo"
cp "$work"/sock-*.xml "$work/sock-info.txt" "$work/cmdfilter/record" "$out/usb-socket/"
echo "demo: the USB socket road's record, replies and cache folder are in $out/usb-socket"
rm -f "$work/cmdfilter/mode"
