# Sourced by the kit tests: stop with a message, and run a step with its output kept
# in a log that is shown only when the step fails.
fail() { echo "FAIL: $*" >&2; exit 1; }
run() {  # run LOG COMMAND...
    local log=$1; shift
    "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "$* (see above)"; }
}
