#!/usr/bin/env bash
# The Debian package of this build, made by cpack under umask 077 as a root with a strict umask
# makes it: every folder 0755, every file 0644 and the executable 0755 (package-check's
# verdict), each file with the bytes of the build's stripped install, and the font of the
# dialogs' Japanese texts among its dependencies, so that an install without recommended
# packages draws them.
# Usage: package-modes.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../scripts/package-check
. "$source/scripts/package-check"

umask 077
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log") ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/quorvanta_*.deb)
echo "Built under umask 077: $(basename "$deb")"
check_modes "$deb"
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
