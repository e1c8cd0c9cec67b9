#!/usr/bin/env bash
# scripts/debian-source on this checkout's HEAD: the exported tree's changelog starts with the
# tree's own version and Debian revision 1 (a snapshot's entry naming its commit, written in
# place of the release it leads to, whose items it keeps), dpkg reads it, and it sorts below the
# release's 1.0-1; two exports under umask 022 and 077 give the same orig tarball and trees with
# the same files. Skipped (77) outside a git checkout.
# Usage: debian-source.sh SOURCE-DIR PROJECT-VERSION
set -euo pipefail
source=$1
project=$2
top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null || true)
if [ -z "$top" ] || [ "$(realpath "$top")" != "$(realpath "$source")" ]; then
  echo "not a git checkout: nothing to export"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
tree022=$(umask 022 && "$source/scripts/debian-source" "$work/a" 2>/dev/null | tail -n 1)
tree077=$(umask 077 && "$source/scripts/debian-source" "$work/b" 2>/dev/null | tail -n 1)
stamp=$(git -C "$source" log -1 --decorate-refs=refs/tags/ --format='%ct|%H|%D' HEAD)
version=$(cmake "-DSTAMP=$stamp" "-DPROJECT_VERSION=$project" -P "$source/cmake/Version.cmake" 2>&1)
hash=$(git -C "$source" rev-parse HEAD)
changelog=$tree022/debian/changelog
got=$(dpkg-parsechangelog -l "$changelog" -S Version)
echo "HEAD is $version; the exported changelog's first entry: $got"
[ "$got" = "$version-1" ] || { echo "FAILED: the exported changelog starts with $got, not $version-1"; status=1; }
case $version in
  *~git*)
    dpkg-parsechangelog -l "$changelog" -S Changes | grep -q "Snapshot of commit $hash" ||
      { echo "FAILED: the snapshot's entry does not name its commit $hash"; status=1; }
    dpkg --compare-versions "$got" lt "$project-1" ||
      { echo "FAILED: the snapshot $got does not sort below the release $project-1"; status=1; }
    # The release's entry it replaces: its items kept, and no entry of the release below.
    grep -q -F "$(sed -n 3p "$source/debian/changelog")" "$changelog" ||
      { echo "FAILED: the release's items are not in the snapshot's entry"; status=1; }
    if dpkg-parsechangelog -l "$changelog" --all -S Version | grep -q -x -F "$project-1"; then
      echo "FAILED: the snapshot's changelog still has the release $project-1 below it"
      status=1
    fi
    ;;
esac
date=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
[ "$date" = "$(git -C "$source" log -1 --format=%ct HEAD)" ] || [ "$version" = "$project" ] ||
  { echo "FAILED: the entry's time $date is not the commit's"; status=1; }
cmp -s "$work/a/quorvanta_$version.orig.tar.xz" "$work/b/quorvanta_$version.orig.tar.xz" ||
  { echo "FAILED: the orig tarballs made under umask 022 and 077 differ"; status=1; }
tar -tJf "$work/a/quorvanta_$version.orig.tar.xz" >"$work/orig.txt"
if grep -q "^quorvanta-$version/debian/" "$work/orig.txt"; then
  echo "FAILED: the orig tarball holds debian/"
  status=1
fi
diff -r "$tree022" "$tree077" >/dev/null || { echo "FAILED: the trees exported under umask 022 and 077 differ"; status=1; }
[ "$status" -ne 0 ] || echo "Exported: $(basename "$tree022"), the same from both umasks"
exit $status
