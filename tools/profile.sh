#!/bin/sh
# Count the instructions of one benchmark case under callgrind.
#
#   tools/profile.sh KIND OP [PEER [LOOPS]]      e.g. tools/profile.sh f3 add
#
# KIND and OP are the names in bench/bench.py (f3, i33, ...; add, dot, hash,
# ...), PEER defaults to pebblenum.  Set PYTHON to the interpreter and
# PYTHONPATH to the build directory; extra valgrind options go in
# VALGRIND_ARGS.  The profile goes to OUT, by default a file in
# ${TMPDIR:-/tmp}, never into the clone.  Interpreter start-up is counted
# too, so compare runs with different LOOPS, or read only the pebblenum lines.
set -eu
if [ $# -lt 2 ]; then
    sed -n '4,11p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
kind=$1 op=$2 peer=${3:-pebblenum} loops=${4:-200000}
here=$(cd "$(dirname "$0")/.." && pwd)
out=${OUT:-${TMPDIR:-/tmp}/callgrind.$kind.$op.$peer.out}
# One OpenBLAS thread: idle worker threads spin and swamp the profile.
env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 \
    valgrind --tool=callgrind --callgrind-out-file="$out" ${VALGRIND_ARGS:-} \
    "${PYTHON:-python3}" "$here/bench/bench.py" --run-one "$kind" "$op" "$peer" -n "$loops"
callgrind_annotate "$out" | head -40
echo "Full profile: callgrind_annotate $out   (or kcachegrind $out)"
