#!/usr/bin/env bash
# Builds the Debian package jolking-dorvel_<version>_<arch>.deb with CPack, in build-deb/ (or
# $1), and prints its path on the last line. The program is built there on its own, without the
# tests, with Debian's hardening flags. Install it with: apt install ./<that path>
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-deb}"

# dpkg-dev: dpkg-shlibdeps and dpkg-buildflags; file: CPack finds the programs to look at.
scripts/setup.sh dpkg-dev file

# The package's dates (the changelog, the manual page) are those of the last commit.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
export SOURCE_DATE_EPOCH
# Debian's flags with every hardening feature, bindnow included; given on each configure, as
# CMake reads CXXFLAGS from the environment only when it first configures a folder.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
DORVEL_QUIET_BUILD=1 scripts/build.sh "$dir" -DBUILD_TESTING=OFF "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"

rm -f "$dir"/jolking-dorvel_*.deb
(cd "$dir" && cpack -G DEB) >"$dir/cpack-deb.log" 2>&1 || { cat "$dir/cpack-deb.log" >&2; exit 1; }
if grep -i 'warning' "$dir/cpack-deb.log" >&2; then
    echo "cpack warned; its output is in $dir/cpack-deb.log" >&2
    exit 1
fi
packages=("$dir"/jolking-dorvel_*.deb)
[ "${#packages[@]}" = 1 ] && [ -f "${packages[0]}" ] \
    || { echo "no single package in $dir: ${packages[*]}" >&2; exit 1; }
echo "${packages[0]}"
