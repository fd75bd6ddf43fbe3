# The sandbox the fuzz run keeps its targets in, sourced by scripts/run-fuzz.
# Where bubblewrap cannot make its namespaces (inside a container or a chroot
# that refuses user namespaces), the targets run without it, each in a private
# working folder, and the run says so once.

# Sets fuzz_sandbox to "bwrap" or "none"; prints one line in the second case.
fuzz_sandbox_probe() {
    if bwrap --ro-bind / / true >/dev/null 2>&1; then
        fuzz_sandbox=bwrap
    else
        fuzz_sandbox=none
        echo "fuzz: bubblewrap cannot make namespaces here; the targets run without the sandbox"
    fi
}

# fuzz_sandboxed BWRAP_OPTION... -- COMMAND [ARG...]
# Runs COMMAND under bubblewrap with the options, or, without the sandbox,
# as it is from a fresh temporary folder; the command's exit status.
fuzz_sandboxed() {
    if [ "$fuzz_sandbox" = bwrap ]; then
        bwrap "$@"
        return
    fi
    while [ "$1" != "--" ]; do shift; done
    shift
    fuzz_private=$(mktemp -d)
    fuzz_status=0
    (cd "$fuzz_private" && exec "$@") || fuzz_status=$?
    rm -rf "$fuzz_private"
    return $fuzz_status
}
