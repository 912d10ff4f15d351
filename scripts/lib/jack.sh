# A JACK server of our own: the dummy driver under a name no one else uses.
# Sourced by the scripts that run tests. jack_start exports
# JACK_DEFAULT_SERVER, so every JACK client started afterwards talks to this
# server and never to another one on the machine (nor starts one itself);
# jack_stop stops it. A server that does not answer is reported and left to
# the tests, which say what they missed.
#
# A test may stop this server and start it again under the same name (the
# audio output loss test does): jack_start exports the server's command line
# (VEXMOOR_JACK_COMMAND), its log (VEXMOOR_JACK_LOG) and a file holding the
# running server's process id (VEXMOOR_JACK_PIDFILE), which such a test
# rewrites; jack_stop stops the server that file names.
jack_pid=""
jack_pidfile=""

jack_start() {
    local log="$1"
    export JACK_DEFAULT_SERVER="vexmoor-test-$$-$RANDOM"
    export JACK_NO_START_SERVER=1
    export VEXMOOR_JACK_COMMAND="jackd --no-realtime --name $JACK_DEFAULT_SERVER -d dummy -r 48000 -p 256"
    export VEXMOOR_JACK_LOG="$log"
    jack_pidfile="$(mktemp)"
    export VEXMOOR_JACK_PIDFILE="$jack_pidfile"
    # Not a job of this shell: a test may kill it, and the next may run another.
    ( $VEXMOOR_JACK_COMMAND >"$log" 2>&1 </dev/null & echo $! >"$jack_pidfile" )
    jack_pid="$(cat "$jack_pidfile")"
    if ! jack_wait --server "$JACK_DEFAULT_SERVER" --wait --timeout 20 >/dev/null 2>&1; then
        echo "The JACK server $JACK_DEFAULT_SERVER did not answer; its log:" >&2
        cat "$log" >&2
        return 1
    fi
}

# True when the process runs this run's server (and nothing else).
jack_is_ours() {
    local pid="$1"
    [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] \
        && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "--name $JACK_DEFAULT_SERVER "
}

# Stops the server the pid file names (the first one, or the one a test
# started again) and waits for it to go.
jack_stop() {
    local current="$jack_pid" i
    if [ -n "$jack_pidfile" ]; then
        current="$(tr -dc '0-9' <"$jack_pidfile" 2>/dev/null || echo "$jack_pid")"
        rm -f "$jack_pidfile"
        jack_pidfile=""
    fi
    if jack_is_ours "$current"; then
        kill "$current" 2>/dev/null || true
        for i in $(seq 100); do
            jack_is_ours "$current" || break
            sleep 0.1
        done
    fi
    jack_pid=""
}
