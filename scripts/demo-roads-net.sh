# demo-roads-net.sh: the two-way roads over the network and the serial line, read by
# scripts/demo.sh after the USB roads, inside the same sandbox and network of its own and against
# the same private cupsd (it uses demo.sh's $root, $build, $work, $out, $document, $ppd, wait_job
# and submit, and the cache folders, backend, filters, stop_usb_printer, wait_recorded and
# changed_road_state of demo-roads-usb.sh).
#
# Web service: a socket://127.0.0.2:9100 queue on the sample PPD. CUPS's own socket backend takes
# the job to the printer's raw port; zvbidi-query's requests take the relay's direct route, and the
# web-service plug-in carries each packet as one plain HTTP exchange to port 80 of the printer.
# Serial: a usb:// queue on the LBP-M110 fixture PPD, whose PDL type begins "HCB" (administered
# over a USB CDC-ACM serial interface). The job leaves through the standard-output plug-in and the
# test backend as "usb"; zvbidi-query --pdl HCB reaches the printer through the serial I/O loader
# plug-in and the CDC-ACM library on its serial line, a pseudo-terminal that a mount namespace of
# the queries' own shows as /dev/ttyACM0 beside a stand-in sysfs entry with the maker's vendor id
# and the printer's serial. Each road's printer is one simulated printer on two wires with one
# state file, changed once to show a tray taken out and the toner running low.

net_keys=$root/tests/roads/fixtures/test-ppd-keys
net_state=$root/tests/roads/fixtures/road-printer.state
dict_lines=$root/tests/platform/vlpd_utilr/dict_lines.py

# Starts the simulated printer with a copy of the roads' first state (NAME.state) on the wires
# given, its record in NAME-record; every wire says where it is on a line of NAME.said.
start_net_printer() {
    local name=$1
    shift
    rm -rf "$work/$name-record"
    cp "$net_state" "$work/$name.state"
    local args=()
    for wire in "$@"; do args+=(--wire "$wire"); done
    mkfifo -m 0600 "$work/$name.fifo"
    "$build/bin/zvsimprinter" --state "$work/$name.state" --record "$work/$name-record" \
        "${args[@]}" > "$work/$name.fifo" 2> "$work/$name.err" &
    sim_pid=$!
    exec 5< "$work/$name.fifo"
    : > "$work/$name.said"
    for _ in "$@"; do
        local said
        if ! read -r said <&5; then
            echo "demo: the simulated printer did not start:" >&2
            cat "$work/$name.err" >&2
            exit 1
        fi
        echo "$said" >> "$work/$name.said"
    done
    exec 5<&-
    rm -f "$work/$name.fifo"
}

# Adds a queue on the test copy of a PPD (the command-file filter and the analyzer's tray keys).
add_net_queue() {
    sed "/^\*cupsFilter2:/r $net_keys" "$3" > "$work/$1.ppd"
    local said
    if ! said=$(lpadmin -p "$1" -E -v "$2" -P "$work/$1.ppd" -o printer-error-policy=abort-job 2>&1); then
        echo "$said" >&2
        exit 1
    fi
}

# Prints the two-page document to a queue and waits until the printer has recorded the job.
print_net_job() {
    local job
    job=$(submit "$1" "$document")
    echo "$job" > "$work/$1.job"
    wait_job "$job"
    wait_recorded "$work/$2-record"
}

# The job as the printer took it, and its page-data stream decoded.
report_net_job() {
    local record=$work/$1-record
    echo "  the printer took $(sed -n 's/^job 0 recorded: //p' "$record/packets.log") $2"
    "$build/bin/zvjob-dump" --page-data "$work/$1-pagedata.bin" "$record/job-0.bin" \
        > "$work/$1-packets.txt"
    "$build/bin/zvstream-dump" --decode --quiet "$work/$1-pagedata.bin" > "$work/$1-stream.txt"
    sed 's/^/  /' "$work/$1-stream.txt"
}

# What the queries said: the status and consumables replies (as path, kind and value lines read
# by xml.etree), the option values of the trays and finisher, and the trays of Tray_list.xml.
report_net_queries() {
    local dir=$1 queue=$2
    echo "  status:"
    python3 "$dict_lines" "$dir/status.xml" | grep -v '^/Command ' | sed 's/^/    /'
    echo "  consumables:"
    python3 "$dict_lines" "$dir/consumables.xml" | grep -v '^/Command ' | sed 's/^/    /'
    echo "  option values: $(grep -E '^(ZVSrcOption|ZV[A-Za-z0-9]*MediaType|ZVFinisher)=' \
        "$dir/info.txt" | paste -sd ' ')"
    echo "  trays (PrinterInfo/$queue/Tray_list.xml):"
    python3 "$dict_lines" "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/$queue/Tray_list.xml" \
        | grep -E '^/list#[0-9]+/(name|capacity|medium_type|medium_name) ' | sed 's/^/    /'
}

# The option values and the toner after the change of state (the queries' folder).
report_net_change() {
    echo "  after the cassette was taken out and the toner ran low:"
    echo "    option values: $(grep -E '^(ZVSrcOption|ZV[A-Za-z0-9]*MediaType)=' "$1/info.txt" \
        | paste -sd ' ')"
    python3 "$dict_lines" "$1/consumables.xml" | grep -E '^/(Remain_K|Warning)' | sed 's/^/    /'
}

# Takes the cassette out and runs the black toner low in a printer's state file (a new file
# renamed into place, which the printer reads again before its next answer).
change_net_state() {
    changed_road_state "$work/$1.state" > "$work/$1.state.new"
    mv "$work/$1.state.new" "$work/$1.state"
}

# Runs zvbidi-query's three queries for a queue into a folder; extra options come first.
run_net_queries() {
    local dir=$1 queue=$2
    shift 2
    mkdir -p "$dir"
    /usr/bin/zvbidi-query "$@" "$queue" status > "$dir/status.xml"
    /usr/bin/zvbidi-query "$@" "$queue" consumables > "$dir/consumables.xml"
    /usr/bin/zvbidi-query "$@" "$queue" info > "$dir/info.txt"
}

# Keeps a road's record, listings, replies and cache folder under demo-out.
keep_net_road() {
    local name=$1 queue=$2
    rm -rf "${out:?}/$name"
    mkdir -p "$out/$name"
    cp -r "$work/$name-record" "$out/$name/printer-record"
    cp "$work/$name-packets.txt" "$work/$name-stream.txt" "$out/$name/"
    cp -r "$work/$name-queries" "$out/$name/queries"
    cp -r "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/$queue" "$out/$name/PrinterInfo"
    echo "demo: the $3 road's record, replies and cache folder are in $out/$name"
}

# The web-service road.
start_net_printer web-service http:80 tcp:9100
add_net_queue zvdemo-web "socket://127.0.0.2:9100" "$ppd"
print_net_job zvdemo-web web-service
echo "demo: web service: the two-page document to a socket://127.0.0.2:9100 queue, job" \
    "$(cat "$work/zvdemo-web.job"); the job to the printer's raw port, the queries over HTTP"
report_net_job web-service "on its raw port 9100 (CUPS's socket backend)"
run_net_queries "$work/web-service-queries/first" zvdemo-web
echo "  zvbidi-query over the web service: $(grep -c '^http: exchange' \
    "$work/web-service-record/packets.log") plain HTTP exchanges with port 80 in all"
report_net_queries "$work/web-service-queries/first" zvdemo-web
change_net_state web-service
run_net_queries "$work/web-service-queries/changed" zvdemo-web
report_net_change "$work/web-service-queries/changed"
stop_usb_printer "$work/web-service.err"
keep_net_road web-service zvdemo-web "web-service"

# The serial road.
start_net_printer serial pty "unix:$work/serial.sock"
serial_slave=$(sed -n 's/^pty //p' "$work/serial.said")
add_net_queue zvdemo-serial "usb://sim$work/serial.sock?serial=A1234" \
    "$root/tests/roads/fixtures/Zorvan-LBP-M110.ppd"
print_net_job zvdemo-serial serial
echo "demo: serial: the two-page document to a usb:// queue on the LBP-M110 (PDL type HCBQLM), job" \
    "$(cat "$work/zvdemo-serial.job"); the job through the standard-output plug-in and the test" \
    "backend as \"usb\", the queries over the serial line"
report_net_job serial "on its USB print interface"

# The queries run where the printer's serial line is /dev/ttyACM0: a mount namespace of their own
# with a tmpfs over /sys holding the terminal's sysfs entry (vendor id 7a76, serial A1234) and a
# tmpfs over /dev holding the usual nodes and the link to the pseudo-terminal.
export -f run_net_queries
serial_queries() {
    unshare --mount --propagation private bash -s -- "$serial_slave" "$@" <<'CDC'
set -euo pipefail
slave=$1 dir=$2 queue=$3
olddev=$(mktemp -d /tmp/zv-olddev.XXXXXX)
mount --rbind /dev "$olddev"
mount -t tmpfs -o mode=0755 zvsys /sys
mount -t tmpfs -o mode=0755 zvdev /dev
mkdir /dev/pts
mount --rbind "$olddev/pts" /dev/pts
for node in null zero full random urandom tty ptmx; do
    : > "/dev/$node"
    mount --bind "$olddev/$node" "/dev/$node"
done
usb=/devices/pci0000:00/0000:00:14.0/usb1/1-1
mkdir -p "/sys$usb/1-1:1.0/tty/ttyACM0" /sys/class/tty
echo 7a76 > "/sys$usb/idVendor"
echo A1234 > "/sys$usb/serial"
ln -s "../..$usb/1-1:1.0/tty/ttyACM0" /sys/class/tty/ttyACM0
ln -s "$slave" /dev/ttyACM0
run_net_queries "$dir" "$queue" --pdl HCB
CDC
}
if ! serial_queries "$work/serial-queries/first" zvdemo-serial; then
    echo "demo: the queries over the serial line failed; the printer's record ends:" >&2
    tail -n 20 "$work/serial-record/packets.log" >&2
    cat "$work/serial.err" >&2
    exit 1
fi
echo "  zvbidi-query --pdl HCB over the serial line: $(grep -c '^connection on pty$' \
    "$work/serial-record/packets.log") connections, $(grep -c '^<- ' \
    "$work/serial-record/packets.log") requests"
report_net_queries "$work/serial-queries/first" zvdemo-serial
change_net_state serial
serial_queries "$work/serial-queries/changed" zvdemo-serial
report_net_change "$work/serial-queries/changed"
stop_usb_printer "$work/serial.err"
keep_net_road serial zvdemo-serial "serial"
