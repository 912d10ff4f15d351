# A JACK server of our own: the dummy driver under a name no one else uses.
# Sourced by the scripts that run tests. jack_start exports
# JACK_DEFAULT_SERVER, so every JACK client started afterwards talks to this
# server and never to another one on the machine (nor starts one itself);
# jack_stop stops it. A server that does not answer is reported and left to
# the tests, which say what they missed.
jack_pid=""

jack_start() {
    local log="$1"
    export JACK_DEFAULT_SERVER="vexmoor-test-$$-$RANDOM"
    export JACK_NO_START_SERVER=1
    jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$log" 2>&1 &
    jack_pid=$!
    if ! jack_wait --server "$JACK_DEFAULT_SERVER" --wait --timeout 20 >/dev/null 2>&1; then
        echo "The JACK server $JACK_DEFAULT_SERVER did not answer; its log:" >&2
        cat "$log" >&2
        return 1
    fi
}

jack_stop() {
    if [ -n "$jack_pid" ]; then
        kill "$jack_pid" 2>/dev/null || true
        wait "$jack_pid" 2>/dev/null || true
        jack_pid=""
    fi
}
