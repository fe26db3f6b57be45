#!/usr/bin/env bash
# Makes, once per machine, the CPythons that CI tests beside the machine's own,
# in a cache folder outside the clone, and runs commands with them:
#
#   tools/interpreters.sh make NAME       make it if missing (quietly; its log
#                                         is kept in the cache folder)
#   tools/interpreters.sh run NAME DIR CMD
#                                         run the shell command CMD in a copy of
#                                         the clone DIR, with the interpreter
#                                         first on PATH and in PEBBLENUM_PYTHON
#   tools/interpreters.sh debs            the Debian packages that making them
#                                         needs (for apt-get install)
#   tools/interpreters.sh copy DIR COPY   copy the clone DIR's files (tracked
#                                         and untracked, not ignored) to COPY
#
#   NAME  py314   Debian sid's CPython 3.14, in a sid tree made by debootstrap
#                 (CMD runs there under chroot, in a private mount namespace)
#         py313t  CPython 3.13 built free-threaded (--disable-gil) from the
#                 source Debian trixie ships; CMD runs with PIP_ONLY_BINARY
#                 naming the packages whose newest releases have no wheel
#                 for it (pip would try to build them), so that pip takes
#                 their newest wheels
#
# The cache folder is $PEBBLENUM_CI_CACHE, by default ~/.cache/pebblenum-ci.
# An interpreter that cannot be made (a mirror that stops serving its
# packages) makes `make` print one line saying so and exit with status 3.
# Needs root (debootstrap, chroot, apt-get) and Debian's apt sources.
set -uo pipefail

cache=${PEBBLENUM_CI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pebblenum-ci}
unavailable=3

# The Debian mirror this machine's apt uses.
mirror() {
    local uri
    uri=$(grep -h -E '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
        /etc/apt/sources.list.d/*.list 2>/dev/null | grep -o -E 'https?://[^ ]*/debian/?' | head -n 1)
    echo "${uri:-http://deb.debian.org/debian}"
}

# Runs "$@" inside the sid tree $1, with /proc, /dev and a tmpfs /dev/shm
# mounted in a mount namespace of its own, so that no mount outlives it.
in_root() {
    local root=$1
    shift
    unshare --mount --propagation private -- bash -c '
        root=$1; shift
        mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
            mount -t tmpfs shm "$root/dev/shm" && exec chroot "$root" "$@"' in_root "$root" "$@"
}

make_py314() {
    local dir=$cache/py314 log=$cache/py314.log
    [ -e "$dir/.complete" ] && return 0
    rm -rf "$dir"
    debootstrap --variant=minbase \
        --include=python3.14,python3.14-dev,python3.14-venv,g++,pkg-config,ca-certificates,nodejs,git \
        sid "$dir" "$(mirror)" >"$log" 2>&1 || return $unavailable
    # pip in the tree reaches the package cache as the host's pip does.
    cp /etc/ssl/certs/ca-certificates.crt "$dir/etc/ssl/certs/ca-certificates.crt" &&
        printf '[global]\ncert = /etc/ssl/certs/ca-certificates.crt\n' >"$dir/etc/pip.conf" &&
        in_root "$dir" /usr/bin/python3.14 -c 'import venv, ensurepip' >>"$log" 2>&1 || return 1
    touch "$dir/.complete"
}

make_py313t() {
    local dir=$cache/py313t log=$cache/py313t.log work
    [ -e "$dir/.complete" ] && return 0
    rm -rf "$dir"
    work=$(mktemp -d "${TMPDIR:-/tmp}/py313t.XXXXXX") || return 1
    # A private apt state, so that the machine's own lists stay as they are.
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
    echo "deb-src $(mirror) trixie main" >"$work/apt/sources.list"
    local apt=(apt-get -q -o Dir::State="$work/apt" -o Dir::Cache="$work/apt/cache"
        -o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null)
    { "${apt[@]}" update && (cd "$work/src" && "${apt[@]}" source --download-only python3.13/trixie); } \
        >"$log" 2>&1 || { rm -rf "$work"; return $unavailable; }
    local jobs
    jobs=$(nproc)
    [ "$jobs" -gt 4 ] && jobs=4
    (
        cd "$work/src" && tar xf python3.13_*.orig.tar.xz && cd Python-3.13* &&
            ./configure --disable-gil --prefix="$dir" --with-ensurepip=install &&
            make -j"$jobs" && make install
    ) >>"$log" 2>&1
    local status=$?
    rm -rf "$work"
    [ $status -eq 0 ] && "$dir/bin/python3.13t" -c 'import ssl, zlib, ctypes, _testcapi' >>"$log" 2>&1 ||
        return 1
    touch "$dir/.complete"
}

# The interpreter's path as the command sees it.
interpreter_of() {
    case $1 in
    py314) echo /usr/bin/python3.14 ;;
    py313t) echo "$cache/py313t/bin/python3.13t" ;;
    esac
}

make_one() {
    local name=$1
    mkdir -p "$cache" || return 1
    # Two runs on one machine make each interpreter once.
    exec 9>"$cache/$name.lock" && flock 9 || return 1
    "make_$name"
    local status=$?
    case $status in
    0) ;;
    "$unavailable") echo "$name: not available here: $(grep -v '^ *$' "$cache/$name.log" | tail -n 1)" ;;
    *) echo "$name: failed to build (log: $cache/$name.log)"; tail -n 15 "$cache/$name.log" ;;
    esac
    exec 9>&-
    return $status
}

# A copy of clone $1's files (tracked and untracked, not ignored) in dir $2.
copy_clone() {
    mkdir -p "$2" && (cd "$1" && git ls-files -z --cached --others --exclude-standard |
        tar --null -T - -cf - 2>/dev/null) | tar -xf - -C "$2"
}

run_one() {
    local name=$1 clone=$2 command=$3 python status
    python=$(interpreter_of "$name")
    case $name in
    py314)
        local root=$cache/py314 inside
        inside=$(mktemp -d "$root/tmp/clone.XXXXXX") || return 1
        copy_clone "$clone" "$inside" || return 1
        in_root "$root" env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
            PEBBLENUM_PYTHON="$python" PIP_DISABLE_PIP_VERSION_CHECK=1 \
            bash -c "cd '${inside#"$root"}' && $command"
        status=$?
        rm -rf "$inside"
        ;;
    py313t)
        local copy
        copy=$(mktemp -d "${TMPDIR:-/tmp}/py313t-clone.XXXXXX") || return 1
        copy_clone "$clone" "$copy" || return 1
        (cd "$copy" && PATH=$(dirname "$python"):$PATH PEBBLENUM_PYTHON=$python \
            PIP_ONLY_BINARY=hypothesis,mypy,ast-serialize,librt,numpy bash -c "$command")
        status=$?
        rm -rf "$copy"
        ;;
    esac
    return $status
}

case ${1:-} in
make) [ $# -eq 2 ] && make_one "$2" ;;
run) [ $# -eq 4 ] && run_one "$2" "$3" "$4" ;;
copy) [ $# -eq 3 ] && copy_clone "$2" "$3" ;;
debs) echo debootstrap libssl-dev zlib1g-dev libffi-dev libbz2-dev liblzma-dev libsqlite3-dev libreadline-dev \
    uuid-dev libncurses-dev ;;
*) sed -n '2,20p' "$0" >&2; exit 2 ;;
esac
