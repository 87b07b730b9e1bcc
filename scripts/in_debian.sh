#!/usr/bin/env bash
# Runs a command as root in a fresh, minimal Debian root of one release, on a copy of this
# checkout, as on a newly installed machine:
#
#   scripts/in_debian.sh [--install 'PACKAGE…']… [--keep] SUITE COMMAND…
#
# SUITE is bookworm (Debian 12) or trixie (Debian 13). The root is Debian's "minbase" variant
# made with mmdebstrap (the packages of priority "required", and apt), nothing more: no git, no
# sudo, no fonts. It is made once and kept as a tarball in ${DORVEL_ROOTS:-/var/cache/dorvel-roots},
# named after the release and the mmdebstrap options; each run unpacks a fresh copy of it, so
# runs never see each other's changes. Downloaded packages are kept beside it (SUITE-debs/).
#
# The checkout arrives by `git archive` in /root/jolking-dorvel, the command's folder: HEAD, plus
# uncommitted changes to tracked files (untracked files are left out; on a clean clone, as in
# CI, that is HEAD). First, with the network, scripts/setup.sh installs the project's packages
# and those given with --install; then the command runs without any network (only a loopback),
# so a command that would install more fails rather than depend on what happens to be there.
# It runs in a mount and process namespace of its own: the mounts (/proc, /sys, /dev, /dev/pts,
# /dev/shm) go when it ends, and so does every process it left behind. The copy is removed at
# the end, or kept and named with --keep. The exit status is the command's.
set -euo pipefail

# The part that runs inside the new namespaces: mounts, installs, then runs the command.
if [ "${1:-}" = --inside ]; then
    root="$2"
    debs="$3"
    extra="$4"
    shift 4
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    mount --bind "$debs" "$root/var/cache/apt/archives"
    run_env=(env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}"
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
        SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH")
    cd_checkout='cd /root/jolking-dorvel && exec "$@"'
    # shellcheck disable=SC2086 # the packages are a space-separated list
    started=$SECONDS
    chroot "$root" "${run_env[@]}" sh -c "$cd_checkout" sh scripts/setup.sh $extra
    echo "in_debian.sh: packages ready in $((SECONDS - started)) s; the network is off from here on"
    unshare --net sh -c 'ip link set lo up 2>/dev/null || true; exec "$@"' sh \
        chroot "$root" "${run_env[@]}" sh -c "$cd_checkout" sh "$@"
    exit
fi

usage="usage: scripts/in_debian.sh [--install 'PACKAGE…']… [--keep] bookworm|trixie COMMAND…"
extra=""
keep=""
while [ $# -gt 0 ]; do
    case "$1" in
    --install) extra+=" ${2:?$usage}"; shift 2 ;;
    --keep) keep=1; shift ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
    esac
done
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
suite="$1"
shift
case "$suite" in
bookworm | trixie) ;;
*) echo "unknown release '$suite': bookworm (Debian 12) or trixie (Debian 13)" >&2; exit 2 ;;
esac
[ "$(id -u)" = 0 ] || { echo "run scripts/in_debian.sh as root" >&2; exit 1; }
cd "$(dirname "$0")/.."
checkout="$PWD"

if ! command -v mmdebstrap >/dev/null; then
    echo "Installing mmdebstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap \
        >/dev/null
fi

# The root: made once for each release and set of options, under a lock, so that two runs at
# once neither make it twice nor read it half made.
mirror=http://deb.debian.org
options=(--variant=minbase --components=main --format=tar)
sources=("deb $mirror/debian $suite main" "deb $mirror/debian $suite-updates main"
    "deb $mirror/debian-security $suite-security main")
roots="${DORVEL_ROOTS:-/var/cache/dorvel-roots}"
key="$(printf '%s\n' "${options[@]}" "${sources[@]}" | sha256sum | cut -c1-12)"
tarball="$roots/$suite-$key.tar"
debs="$roots/$suite-debs"
mkdir -p "$roots" "$debs"
exec 9>"$roots/.lock"
flock 9
if [ ! -f "$tarball" ]; then
    echo "Making a minimal Debian root of $suite with mmdebstrap: $tarball"
    started=$SECONDS
    mmdebstrap --quiet "${options[@]}" "$suite" "$tarball.part" "${sources[@]}"
    mv "$tarball.part" "$tarball"
    echo "Made in $((SECONDS - started)) s"
fi
flock -u 9

run="$(mktemp -d "$roots/run-$suite.XXXXXX")"
child=""
finish() {
    if [ -n "$child" ]; then
        kill "$child" 2>/dev/null || true # unshare: its namespace's processes die with it
        wait "$child" 2>/dev/null || true
    fi
    if [ -n "$keep" ]; then
        echo "in_debian.sh: the root is kept in $run/root" >&2
    else
        # The mounts were in the namespace only, so nothing here reaches outside the copy.
        rm -rf --one-file-system "$run"
    fi
}
trap finish EXIT
trap 'exit 130' INT TERM # through finish as well

mkdir "$run/root"
tar -x -C "$run/root" --xattrs --xattrs-include='*' --numeric-owner -f "$tarball"
cp /etc/resolv.conf "$run/root/etc/resolv.conf"
mkdir -p "$run/root/root/jolking-dorvel"
# HEAD with the uncommitted changes to tracked files; HEAD itself when there are none.
commit="$(git -c user.name=in_debian -c user.email=in_debian@localhost stash create 2>/dev/null || true)"
commit="${commit:-HEAD}"
git archive --format=tar "$commit" | tar -x -C "$run/root/root/jolking-dorvel"
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct HEAD)"
export SOURCE_DATE_EPOCH

command_line="$*"
[ ${#command_line} -le 100 ] || command_line="${command_line:0:100}…"
echo "in_debian.sh: $suite, $(git rev-parse --short HEAD)$([ "$commit" = HEAD ] || echo ' with changes'): $command_line"
started=$SECONDS
# --kill-child: should this script end first, the namespace ends with it.
unshare --mount --propagation private --pid --fork --kill-child \
    "$checkout/scripts/in_debian.sh" --inside "$run/root" "$debs" "$extra" "$@" &
child=$!
status=0
wait "$child" || status=$?
child=""
echo "in_debian.sh: $suite: status $status after $((SECONDS - started)) s"
exit "$status"
