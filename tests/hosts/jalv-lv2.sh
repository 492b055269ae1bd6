#!/bin/bash
# The LV2 in jalv on a JACK server with the dummy backend: jack_simple_client's
# sines run through the plug-in and jack_rec records input and output side by
# side. TRANSPORT stopped: the output is the input. TRANSPORT rolling: the
# default "Scratch" gesture slows the input for 0.5 s every 2 s (120 BPM).
# Usage: jalv-lv2.sh LV2_BUNDLE URI HOST_CHECK WORK_DIR stopped|rolling
set -u
bundle="$1" uri="$2" host_check="$3" work="$4" transport="$5"
rate=48000
# a long period keeps xruns rare on a busy machine; the checks tolerate a few
period=1024
seconds=5

fail() { echo "FAIL: $*"; exit 1; }
for tool in jackd jalv jack_simple_client jack_rec jack_connect jack_lsp jack_transport; do
    command -v $tool >/dev/null || fail "$tool not found (packages jackd2, jalv; run scripts/install-host-deps.sh)"
done
[ -d "$bundle" ] || fail "$bundle not built"
bundle="$(cd "$bundle" && pwd)" # lilv takes absolute paths only

rm -rf "$work"
mkdir -p "$work"
# A server of our own, never one the user runs, and never started implicitly
# by a client. One fixed name: JACK keeps at most 8 server names in its shared
# registry and reclaims a dead server's slot only for the same name.
export JACK_DEFAULT_SERVER="gramolux-test" JACK_NO_START_SERVER=1
export LV2_PATH="$(dirname "$bundle")"

pids=()
# Clients go first, the server last: each gets up to 3 s to leave the server,
# then is killed. A server stopped while jalv still deactivates leaves jalv
# waiting on a dead socket for ever.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
        for _ in $(seq 1 30); do
            kill -0 "${pids[i]}" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "${pids[i]}" 2>/dev/null
    done
    wait 2>/dev/null
    exec 3>&-
}
trap cleanup EXIT

wait_for_port() {
    for _ in $(seq 1 100); do
        jack_lsp 2>/dev/null | grep -qx "$1" && return 0
        sleep 0.1
    done
    return 1
}

jackd --no-realtime -d dummy -r $rate -p $period > "$work/jackd.log" 2>&1 &
pids+=($!)
wait_for_port system:playback_1 || { cat "$work/jackd.log"; fail "jackd (dummy backend) did not start"; }
echo "PASS: jackd runs on the dummy backend"

# jalv quits when its command input ends; a FIFO held open here keeps it running
mkfifo "$work/jalv-commands"
exec 3<> "$work/jalv-commands"
jalv -n gramolux -x "$uri" <&3 > "$work/jalv.log" 2>&1 &
pids+=($!)
wait_for_port gramolux:audio_out_2 || { cat "$work/jalv.log"; echo; fail "jalv did not instantiate $uri"; }
echo "PASS: jalv instantiates $uri"
jack_lsp gramolux | sed 's/^/INFO port /'

jack_simple_client > "$work/simple_client.log" 2>&1 &
pids+=($!)
wait_for_port jack_simple_client:output2 || fail "jack_simple_client did not start"
jack_connect jack_simple_client:output1 gramolux:audio_in_1 && jack_connect jack_simple_client:output2 gramolux:audio_in_2 \
    || fail "cannot connect the sine to the plug-in"

record() {
    timeout 60 jack_rec -f "$1" -d $seconds -b 32 \
        jack_simple_client:output1 jack_simple_client:output2 gramolux:audio_out_1 gramolux:audio_out_2 > /dev/null 2>&1 \
        || fail "jack_rec could not record $1"
}

if [ "$transport" = stopped ]; then
    record "$work/stopped.wav"
    "$host_check" pass-through --wav "$work/stopped.wav" --input-channel 0 --output-channel 2 --host-block $period --max-lag 16384 \
        || fail "left output is not the input with the transport stopped"
    "$host_check" pass-through --wav "$work/stopped.wav" --input-channel 1 --output-channel 3 --host-block $period --max-lag 16384 \
        || fail "right output is not the input with the transport stopped"
else
    echo play | jack_transport > /dev/null 2>&1 || fail "cannot start the JACK transport"
    record "$work/rolling.wav"
    "$host_check" gesture-pattern --wav "$work/rolling.wav" --channel 2 --period 2 --gesture 0.5 \
        || fail "no 0.5 s gesture every 2 s with the transport rolling"
fi
echo "PASS: the LV2 plays in jalv with the transport $transport"
