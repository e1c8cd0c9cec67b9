#!/usr/bin/env bash
# The verdicts of scripts/package-check (sourced) on small packages made here with dpkg-deb, so
# that they are tried without a chroot: a good package passes; one built under umask 077, one
# with a file cut to half, one missing a file and one with a file too many each give a FAILED
# line naming the entry; a program whose library is gone gives one naming the library, and its
# start's report the loader's first line; a thread of the process's own at another niceness, or
# a library's less nice than asked, gives one naming it; without a font for Japanese texts the
# font step gives one.
# Usage: package-verdicts.sh SOURCE-DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../scripts/package-check
. "$source/scripts/package-check"

status=0
# Runs a verdict; its output must hold every FAILED line given (fixed strings) and no other.
expect() {
  local what=$1 out wanted
  shift
  local command=()
  while [ "$1" != "--" ]; do
    command+=("$1")
    shift
  done
  shift
  out=$("${command[@]}" 2>&1) || true
  local got
  got=$(echo "$out" | grep -c '^FAILED: ' || true)
  for wanted in "$@"; do
    if ! echo "$out" | grep -q -F -- "FAILED: $wanted"; then
      echo "FAILED: $what: no line \"FAILED: $wanted\" in:"
      echo "$out"
      status=1
    fi
  done
  if [ "$got" -ne $# ]; then
    echo "FAILED: $what: $got FAILED lines, not $#:"
    echo "$out"
    status=1
  fi
  echo "$what: $(echo "$out" | head -n 3 | tr '\n' ' ')"
}

# A tree as the install lays it out, under umask MASK: a program, data files, a menu entry.
lay_out() {
  local tree=$1 mask=$2
  (
    umask "$mask"
    mkdir -p "$tree/usr/games" "$tree/usr/share/games/quorvanta/Audio" "$tree/usr/share/applications"
    printf '#!/bin/sh\necho game\n' >"$tree/usr/games/quorvanta"
    chmod +x "$tree/usr/games/quorvanta"
    head -c 4096 /dev/zero | tr '\0' 'w' >"$tree/usr/share/games/quorvanta/Audio/Lost.wav"
    printf '[GETDH]\n,1\n' >"$tree/usr/share/games/quorvanta/Setting.txt"
    printf '[Desktop Entry]\nExec=quorvanta\n' >"$tree/usr/share/applications/quorvanta.desktop"
  )
}
# The package of a tree: the tree copied, DEBIAN/control added, packed as root's.
pack() {
  local tree=$1 deb=$2 copy=$work/pack
  rm -rf "$copy"
  cp -a "$tree" "$copy"
  mkdir -p "$copy/DEBIAN"
  chmod 0755 "$copy/DEBIAN"
  printf 'Package: quorvanta\nVersion: 1.0\nArchitecture: all\nMaintainer: A <a@example.invalid>\nDescription: test\n' >"$copy/DEBIAN/control"
  dpkg-deb --root-owner-group -Zgzip -b "$copy" "$deb" >/dev/null
}

install=$work/install
lay_out "$install" 022
pack "$install" "$work/good.deb"
unpack() { rm -rf "$work/unpacked" && dpkg-deb -x "$1" "$work/unpacked" && echo "$work/unpacked"; }

expect "good package, modes" check_modes "$work/good.deb" --
expect "good package, files" compare_trees "$install" "$(unpack "$work/good.deb")" --

lay_out "$work/umask077" 077
pack "$work/umask077" "$work/umask077.deb"
expect "built under umask 077, modes" check_modes "$work/umask077.deb" -- \
  "/ is drwx------ root/root, not drwxr-xr-x root/root" \
  "/usr is drwx------ root/root, not drwxr-xr-x root/root" \
  "/usr/games is drwx------ root/root, not drwxr-xr-x root/root" \
  "/usr/share is drwx------ root/root, not drwxr-xr-x root/root" \
  "/usr/share/games is drwx------ root/root, not drwxr-xr-x root/root" \
  "/usr/share/games/quorvanta is drwx------ root/root, not drwxr-xr-x root/root" \
  "/usr/share/games/quorvanta/Audio is drwx------ root/root, not drwxr-xr-x root/root" \
  "/usr/share/applications is drwx------ root/root, not drwxr-xr-x root/root" \
  "/usr/games/quorvanta is -rwx------ root/root, not -rwxr-xr-x root/root" \
  "/usr/share/games/quorvanta/Audio/Lost.wav is -rw------- root/root, not -rw-r--r-- root/root" \
  "/usr/share/games/quorvanta/Setting.txt is -rw------- root/root, not -rw-r--r-- root/root" \
  "/usr/share/applications/quorvanta.desktop is -rw------- root/root, not -rw-r--r-- root/root"

cp -a "$install" "$work/cut"
truncate -s 2048 "$work/cut/usr/share/games/quorvanta/Audio/Lost.wav"
pack "$work/cut" "$work/cut.deb"
expect "a data file cut to half" compare_trees "$install" "$(unpack "$work/cut.deb")" -- \
  "/usr/share/games/quorvanta/Audio/Lost.wav: other bytes in the package (2048 bytes) than the install's (4096 bytes)"

cp -a "$install" "$work/same-size"
printf 'W' | dd of="$work/same-size/usr/share/games/quorvanta/Audio/Lost.wav" bs=1 seek=4095 conv=notrunc status=none
pack "$work/same-size" "$work/same-size.deb"
expect "a data file's last byte changed" compare_trees "$install" "$(unpack "$work/same-size.deb")" -- \
  "/usr/share/games/quorvanta/Audio/Lost.wav: other bytes in the package (4096 bytes) than the install's (4096 bytes)"

cp -a "$install" "$work/missing"
rm "$work/missing/usr/share/applications/quorvanta.desktop"
echo extra >"$work/missing/usr/share/games/quorvanta/Extra.txt"
pack "$work/missing" "$work/missing.deb"
expect "a file missing, one too many" compare_trees "$install" "$(unpack "$work/missing.deb")" -- \
  "/usr/share/applications/quorvanta.desktop: laid out by the install, not in the package" \
  "/usr/share/games/quorvanta/Extra.txt: in the package, not laid out by the install"

# A program linked to a library of its own, then the library taken away: ldd's report and the
# loader's first line when the program is started.
mkdir "$work/lib"
echo 'int qv_missing(void) { return 7; }' >"$work/lib/missing.c"
echo 'int qv_missing(void); int main(void) { return qv_missing() - 7; }' >"$work/lib/main.c"
cc=${CC:-cc}
command -v "$cc" >/dev/null || cc=gcc
"$cc" -shared -fPIC -Wl,-soname,libqvmissing.so.1 -o "$work/lib/libqvmissing.so.1" "$work/lib/missing.c"
"$cc" -o "$work/lib/program" "$work/lib/main.c" "$work/lib/libqvmissing.so.1"
LD_LIBRARY_PATH=$work/lib ldd "$work/lib/program" >"$work/ldd-found.txt"
expect "every library found" check_libraries "$work/ldd-found.txt" /usr/games/quorvanta --
rm "$work/lib/libqvmissing.so.1"
ldd "$work/lib/program" >"$work/ldd-missing.txt" || true
expect "a library missing" check_libraries "$work/ldd-missing.txt" /usr/games/quorvanta -- \
  "/usr/games/quorvanta needs libqvmissing.so.1, which the installed system does not have (ldd: not found)"
code=0
"$work/lib/program" >"$work/game.log" 2>&1 || code=$?
report=$(end_report "$code" "$work/game.log")
echo "a start without the library: $report"
case "$report" in
  "exit status 127, its first line: \"$work/lib/program: error while loading shared libraries: libqvmissing.so.1: cannot open shared object file: No such file or directory\"") ;;
  *)
    echo "FAILED: the report of a start without its library names no loader's line: $report"
    status=1
    ;;
esac
: >"$work/empty.log"
[ "$(end_report 137 "$work/empty.log")" = "exit status 137 (signal 9)" ] ||
  { echo "FAILED: a killed start's report: $(end_report 137 "$work/empty.log")"; status=1; }

# A process of two threads started at a niceness, read from /proc, and one of them moved past it.
own=$(nice)
start=$((own < 14 ? own + 5 : 19))
nice -n $((start - own)) perl -e 'use threads; my $t = threads->create(sub { sleep 60 }); sleep 60' 2>/dev/null &
pid=$!
tries=0
until [ "$(ls /proc/$pid/task 2>/dev/null | wc -l)" -ge 2 ] || [ $tries -ge 300 ]; do
  tries=$((tries + 1))
  sleep 0.1
done
second=$(ls /proc/$pid/task 2>/dev/null | grep -v -x "$pid" | head -n 1)
if [ -z "$second" ]; then
  echo "FAILED: perl started no thread (libthreads-perl)"
  status=1
else
  expect "every thread at the niceness asked" check_niceness "$pid" "$start" --
  renice -n 19 -p "$second" >/dev/null
  expect "a thread of its own nicer than asked" check_niceness "$pid" "$start" -- \
    "thread $second (perl) of the game runs at niceness 19, not $start"
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
# A library's thread (SDL names its hotplug thread and runs it at 19) may be nicer, not less.
threads=$'100 quorvanta 10\n101 quorvanta 10\n102 SDLHotplugALSA 19\n103 SDLAudioP2 10'
expect "a library's thread nicer on its own" niceness_verdict "$threads" 100 10 --
expect "a library's thread less nice" niceness_verdict "${threads/SDLAudioP2 10/SDLAudioP2 5}" 100 10 -- \
  "thread 103 (SDLAudioP2) of the game runs at niceness 5, not 10"
expect "the threads started before at the start's niceness" \
  niceness_verdict $'100 quorvanta 10\n101 quorvanta 0\n102 quorvanta 0\n103 quorvanta 10' 100 10 -- \
  "thread 101 (quorvanta) of the game runs at niceness 0, not 10" \
  "thread 102 (quorvanta) of the game runs at niceness 0, not 10"

# The font step, with fontconfig set up to see only the DejaVu fonts, and the Noto CJK fonts.
for fonts in dejavu:/usr/share/fonts/truetype/dejavu noto:/usr/share/fonts/opentype/noto; do
  cat >"$work/${fonts%%:*}.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>${fonts#*:}</dir><cachedir>$work/font-cache</cachedir></fontconfig>
CONF
done
expect "no font for Japanese" check_font env FONTCONFIG_FILE="$work/dejavu.conf" -- \
  "no font for Japanese texts once the package is installed: every dialog's label would be boxes"
expect "a font for Japanese" check_font env FONTCONFIG_FILE="$work/noto.conf" --
FONTCONFIG_FILE="$work/noto.conf" check_font env | grep -q '^Japanese font: Noto .* CJK JP$' ||
  { echo "FAILED: the font step names no Noto CJK JP face"; status=1; }

[ "$(asked_niceness 1 5)" = 19 ] && [ "$(asked_niceness 2 5)" = 15 ] && [ "$(asked_niceness 2 12)" = 19 ] &&
  [ "$(asked_niceness 3 5)" = 5 ] && [ "$(asked_niceness 9 5)" = 5 ] && [ "$(asked_niceness 6 0)" = -20 ] ||
  { echo "FAILED: the niceness asked by the levels"; status=1; }
exit $status
