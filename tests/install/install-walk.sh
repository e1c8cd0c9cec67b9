#!/usr/bin/env bash
# Installs the build into a scratch prefix, makes it read only and plays the installed game
# twice as a player with a fresh home: the first start enters a record, the second reads it back.
# Nothing may change in the prefix; the player's files must all be in ~/.local/share/quorvanta.
# Usage: install-walk.sh BUILD-DIR WALK-PROGRAM [BINDIR]   (BINDIR as CMAKE_INSTALL_BINDIR, bin)
set -euo pipefail
build=$1
walk=$2
bindir=${3:-bin}
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
prefix=$work/prefix
home=$work/home
mkdir "$home" "$work/tmp"

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/$bindir/quorvanta"
# The walk takes the executable's place in the same bin folder: its own place is what tells the
# game that it runs installed.
cp "$walk" "$prefix/$bindir/qv_installed_walk"
chmod -R a-w "$prefix"

# Every entry of the prefix: type, mode, size, time, and each file's digest.
snapshot() {
  (cd "$prefix" && find . -printf '%p %y %m %s %T@\n' | LC_ALL=C sort &&
    find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
before=$(snapshot)

as_player=()
if [ "$(id -u)" -eq 0 ]; then
  # Root writes through any mode: the player is nobody, for whom the prefix is read only.
  # The player keeps root's niceness: normal priority leaves it as it is.
  as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  chmod 0755 "$work"
  chown nobody:nogroup "$home" "$work/tmp"
fi
play() {
  (cd "$home" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" TMPDIR="$work/tmp" "${as_player[@]}" \
    "$prefix/$bindir/qv_installed_walk" --gtest_filter="$1")
}
# The prefix is compared whatever the plays gave: a write into it is the first thing to know.
status=0
play 'InstalledGameTest.AFirstStart*' || status=1
play 'InstalledGameTest.ASecondStart*' || status=1

after=$(snapshot)
if [ "$before" != "$after" ]; then
  echo "The installed prefix changed:"
  diff <(echo "$before") <(echo "$after") || true
  exit 1
fi
[ "$status" -eq 0 ] || exit 1
player=$home/.local/share/quorvanta
echo "The player's folder:"
(cd "$player" && ls -la)
# What a start may write, and only there: the settings, the tables, the log.
unexpected=$(cd "$home" && find . -type f ! -path './.local/share/quorvanta/*' ! -path './.config/quorvanta/*')
if [ -n "$unexpected" ]; then
  echo "Files outside the player's folders: $unexpected"
  exit 1
fi
echo "The prefix is unchanged ($(echo "$before" | grep -c ' f ') files)."
