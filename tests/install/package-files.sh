#!/usr/bin/env bash
# The list of the binary packages' files (tests/install/package-files.txt, which
# scripts/package-check holds the packages to) against this build: the files its install lays
# out, moved to the packages' layout (the executable to /usr/games, the game folder to
# /usr/share/games/quorvanta) and each package's copyright, changelog and lintian overrides added,
# are the list's, and each is in the package whose debian/<package>.install claims it. A file
# added to the data or the install without the list, or claimed by the wrong package, is a line
# naming it.
# Usage: package-files.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list=$source/tests/install/package-files.txt
bindir=$(sed -n 's/^CMAKE_INSTALL_BINDIR:PATH=//p' "$build/CMakeCache.txt")
data=$(sed -n 's/^QV_INSTALL_DATA_DIR:PATH=//p' "$build/CMakeCache.txt")
DESTDIR=$work/install cmake --install "$build" --prefix /usr >/dev/null
status=0

# The install's files by the packages' paths; the licence is debian/copyright's (not-installed).
(cd "$work/install" && find . \( -type f -o -type l \) -printf '/%P\n') |
  sed -e "s|^/usr/$bindir/|/usr/games/|" -e "s|^/usr/$data/|/usr/share/games/quorvanta/|" \
    -e "s|^/usr/etc/|/etc/|" -e "s|^/usr/lib/systemd/system/|/lib/systemd/system/|" \
    -e 's|^\(/usr/share/man/.*\.[0-9]\)$|\1.gz|' |
  grep -v -x -F -f <(grep -v -e '^#' -e '^$' "$source/debian/not-installed" | sed 's|^|/|') |
  LC_ALL=C sort >"$work/installed"
# Each file's package: the one whose .install names the file or a folder above it (the server's
# files join debian/ on export once the tree has the server: scripts/debian-source).
installs=("$source"/debian/*.install)
controls=("$source/debian/control")
if [ -f "$source/src/server/CMakeLists.txt" ]; then
  installs+=("$source"/debian/server/*.install)
  controls+=("$source/debian/server/control")
fi
owner() {
  local path=$1 file pattern
  for file in "${installs[@]}"; do
    while read -r pattern; do
      case "$path" in
        # shellcheck disable=SC2254 # the patterns are dh_install's globs
        /$pattern | /$pattern/*) basename "$file" .install ;;
      esac
    done < <(grep -v -e '^#' -e '^$' "$file")
  done
}
: >"$work/expected"
while read -r path; do
  owners=$(owner "$path" | tr '\n' ' ')
  case "$owners" in
    *" "?*)
      echo "FAILED: $path is claimed by more than one package: $owners"
      status=1
      ;;
    "")
      echo "FAILED: $path is laid out by the install, claimed by no debian/*.install"
      status=1
      ;;
  esac
  echo "${owners%% *} $path" >>"$work/expected"
done <"$work/installed"
for package in $(sed -n 's/^Package: //p' "${controls[@]}"); do
  printf '%s /usr/share/doc/%s/changelog.Debian.gz\n%s /usr/share/doc/%s/copyright\n' \
    "$package" "$package" "$package" "$package" >>"$work/expected"
  for overrides in "$source/debian/$package.lintian-overrides" "$source/debian/server/$package.lintian-overrides"; do
    [ ! -f "$overrides" ] || echo "$package /usr/share/lintian/overrides/$package" >>"$work/expected"
  done
done
LC_ALL=C sort -o "$work/expected" "$work/expected"
grep -v -e '^#' -e '^$' "$list" | LC_ALL=C sort >"$work/list"
while read -r entry; do
  echo "FAILED: ${entry#* } (${entry%% *}) is in $list, not laid out for that package by this build"
  status=1
done < <(LC_ALL=C comm -23 "$work/list" "$work/expected")
while read -r entry; do
  echo "FAILED: ${entry#* } (${entry%% *}) is laid out for that package by this build, not in $list"
  status=1
done < <(LC_ALL=C comm -13 "$work/list" "$work/expected")
[ "$status" -ne 0 ] || echo "The list's $(wc -l <"$work/list") files are the install's, each in its package"
exit $status
