#!/usr/bin/env bash
# The Debian package of this build, made by cpack under umask 077 as a root with a strict umask
# makes it: every folder 0755, every file 0644 and the executable 0755 (package-check's
# verdict), the same bytes as the package made under umask 022, each file with the bytes of the
# build's stripped install, and the font of the dialogs' Japanese texts among its dependencies,
# so that an install without recommended packages draws them.
# Usage: package-modes.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../scripts/package-check
. "$source/scripts/package-check"

# The package made under umask 022 and under 077, each in a folder of its own.
pack() {
  (umask "$1" && cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out$1" >"$work/cpack$1.log") ||
    { cat "$work/cpack$1.log" >&2; return 1; }
  ls "$work/out$1"/quorvanta_*.deb
}
deb022=$(pack 022)
deb=$(pack 077)
echo "Built under umask 077: $(basename "$deb")"
check_modes "$deb"
sum022=$(sha256sum <"$deb022" | cut -c 1-64)
sum077=$(sha256sum <"$deb" | cut -c 1-64)
echo "sha256 under umask 022: $sum022, under 077: $sum077"
[ "$sum022" = "$sum077" ] || fail "the package made under umask 077 has other bytes than under 022"
DESTDIR=$work/install cmake --install "$build" --prefix /usr --strip >/dev/null
dpkg-deb -x "$deb" "$work/unpacked"
compare_trees "$work/install" "$work/unpacked"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case ", $depends," in
  *", fonts-noto-cjk,"* | *", fonts-noto-cjk "*) ;;
  *) fail "the package does not depend on fonts-noto-cjk: a minimal install draws the dialogs' Japanese texts as boxes" ;;
esac
[ "$failures" -eq 0 ]
