#!/usr/bin/env bash
# Build pebblenum with AddressSanitizer and UndefinedBehaviorSanitizer, then
# run the test suite and the fuzz harness against that build.
#
#   tools/sanitize.sh [PYTHON] [PYTEST ARGS...]
#
# PYTHON is the interpreter to test (3.12 or later; by default the one that
# tools/python runs).  Everything is installed with pip into a venv of its own
# under $SANITIZE_DIR (default: a fresh temporary directory, removed afterwards
# unless KEEP=1; an existing $SANITIZE_DIR is reused, which makes reruns
# fast).  FUZZ_SECONDS (default 20) is the fuzzing budget; 0 skips it.
#
# Needs a C++ compiler with the sanitizer runtimes (g++ and its libasan,
# libubsan: Debian's g++ package has them).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")

find_python() {
    local found
    found=$("$here/python" --list | head -n 1)
    if [[ -z $found ]]; then
        echo "sanitize.sh: no Python 3.12 or later found; give one as the first argument" >&2
        exit 2
    fi
    echo "$found"
}

if [[ $# -gt 0 && $1 != -* ]]; then
    python=$1
    shift
else
    python=$(find_python)
fi
"$python" -c 'import sys; sys.exit(sys.version_info < (3, 12))' ||
    { echo "sanitize.sh: $python is older than 3.12" >&2; exit 2; }

cxx=${CXX:-c++}
command -v "$cxx" >/dev/null || { echo "sanitize.sh: no C++ compiler ($cxx)" >&2; exit 2; }
runtimes=()
for lib in libasan.so libubsan.so; do
    path=$("$cxx" -print-file-name=$lib)
    [[ -e $path ]] || { echo "sanitize.sh: $cxx has no $lib" >&2; exit 2; }
    runtimes+=("$path")
done

if [[ -n ${SANITIZE_DIR:-} ]]; then
    work=$SANITIZE_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/pebblenum-sanitize.XXXXXX")
    [[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$work"' EXIT
fi
echo "sanitize.sh: $("$python" -VV | head -1) in $work"

venv=$work/venv
if [[ ! -x $venv/bin/python ]]; then
    "$python" -m venv "$venv"
    "$venv/bin/python" -m pip install --quiet --upgrade pip
    "$venv/bin/python" -m pip install --quiet meson ninja numpy pytest hypothesis
    # Optional: the fuzz harness falls back to its own engine without it.
    "$venv/bin/python" -m pip install --quiet atheris ||
        echo "sanitize.sh: atheris did not install; fuzzing with the built-in engine"
fi
export PATH=$venv/bin:$PATH

build=$work/build
if [[ ! -f $build/build.ninja ]]; then
    CXX=$cxx meson setup "$build" "$source_dir" \
        --buildtype=debugoptimized \
        -Db_sanitize=address,undefined \
        -Db_lundef=false \
        -Db_ndebug=false \
        -Dwerror=true \
        -Dcpp_args=-fno-omit-frame-pointer
fi
ninja -C "$build"

# Only the test processes get the runtimes: pip and meson stay uninstrumented.
# PYTHONMALLOC=malloc gives every object its own block, so that the sanitizer
# sees overruns that pymalloc's pools would hide; allocator_may_return_null
# lets impossible allocations fail with MemoryError instead of aborting, and
# max_allocation_size_mb makes a runaway one fail before it fills the machine.
run_sanitized() {
    # The allocation failures the tests provoke on purpose are not news.
    env LD_PRELOAD="${runtimes[*]}" \
        PYTHONMALLOC=malloc \
        PYTHONFAULTHANDLER=1 \
        ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=8192 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        PYTHONPATH="$build" \
        "$@" 2> >(grep -v --line-buffered 'AddressSanitizer failed to allocate' >&2)
}

run_sanitized "$venv/bin/python" -c 'import pebblenum, sys; print("testing", pebblenum.__file__)'
# --capture=sys leaves file descriptor 2 alone, so that a sanitizer report
# reaches the terminal even when it ends the process in mid-test.
# The type checkers' tests read the stubs, not the module's memory: they run
# in the ordinary test runs, whose venvs have the checkers.
run_sanitized "$venv/bin/python" -m pytest "$source_dir/tests" -q -p no:cacheprovider --capture=sys \
    --ignore "$source_dir/tests/packaging/test_stubs.py" --ignore "$source_dir/tests/packaging/test_typing.py" "$@"

fuzz_seconds=${FUZZ_SECONDS:-20}
if [[ $fuzz_seconds != 0 ]]; then
    run_sanitized "$venv/bin/python" "$source_dir/tools/fuzz.py" --seconds "$fuzz_seconds"
fi
echo "sanitize.sh: clean"
