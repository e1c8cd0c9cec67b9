#!/usr/bin/env bash
# The verdicts of scripts/package-check (sourced) on small packages made here with dpkg-deb, so
# that they are tried without a chroot: a good package passes; one built under umask 077, one
# whose md5sums entry is wrong or missing, one missing a file of the list or with a file too many,
# and a game package without the data package it depends on each give a FAILED line naming the
# entry; so do dpkg --verify's report of a changed file, a broken menu entry and broken AppStream
# metadata (the real validators), a unit whose ExecStart names a missing executable and a font
# that lacks a character of the dialogs; a program whose library is gone gives one naming the
# library, and its start's report the loader's first line; a thread of the process's own at
# another niceness, or a library's less nice than asked, gives one naming it.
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
    if ! grep -q -F -- "FAILED: $wanted" <<<"$out"; then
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
# The package NAME of a tree: the tree copied, DEBIAN/control and md5sums added, packed as root's.
pack() {
  local tree=$1 deb=$2 name=${3:-quorvanta} depends=${4:-} copy=$work/pack
  rm -rf "$copy"
  cp -a "$tree" "$copy"
  mkdir -p "$copy/DEBIAN"
  chmod 0755 "$copy/DEBIAN"
  printf 'Package: %s\nVersion: 1.0-1\nArchitecture: all\nMaintainer: A <a@example.invalid>\n%bDescription: test\n' \
    "$name" "${depends:+Depends: $depends\n}" >"$copy/DEBIAN/control"
  (cd "$copy" && find . -path ./DEBIAN -prune -o -type f -printf '%P\n' | LC_ALL=C sort | xargs -r md5sum) >"$copy/DEBIAN/md5sums"
  chmod 0644 "$copy/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zgzip -b "$copy" "$deb" >/dev/null
}
list=$work/files.txt
printf '# the list\nquorvanta /usr/games/quorvanta\nquorvanta /usr/share/applications/quorvanta.desktop\nquorvanta /usr/share/games/quorvanta/Audio/Lost.wav\nquorvanta /usr/share/games/quorvanta/Setting.txt\nquorvanta-data /usr/share/doc/quorvanta-data/copyright\n' >"$list"

install=$work/install
lay_out "$install" 022
pack "$install" "$work/good.deb"

expect "good package, modes" check_modes "$work/good.deb" --
expect "good package, md5sums" check_md5sums "$work/good.deb" --
expect "good package, files" check_listed "$list" "$work/good.deb" --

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

# A wrong md5sums entry (the file's bytes changed after the sums were made), and a file the
# md5sums leave out.
repack() {
  local deb=$1 out=$2 dir=$work/repack
  rm -rf "$dir"
  dpkg-deb -R "$deb" "$dir"
  shift 2
  "$@" "$dir"
  dpkg-deb --root-owner-group -Zgzip -b "$dir" "$out" >/dev/null
}
wrong_sum() { printf 'W' | dd of="$1/usr/share/games/quorvanta/Audio/Lost.wav" bs=1 seek=4095 conv=notrunc status=none; }
repack "$work/good.deb" "$work/wrong-sum.deb" wrong_sum
expect "a data file's bytes not its md5sums entry's" check_md5sums "$work/wrong-sum.deb" -- \
  "quorvanta: /usr/share/games/quorvanta/Audio/Lost.wav has the md5sum $(head -c 4095 /dev/zero | tr '\0' 'w' | { cat; printf W; } | md5sum | cut -c 1-32), its md5sums entry says $(head -c 4096 /dev/zero | tr '\0' 'w' | md5sum | cut -c 1-32)"
no_entry() { sed -i '/Setting.txt/d' "$1/DEBIAN/md5sums"; }
repack "$work/good.deb" "$work/no-entry.deb" no_entry
expect "a file without an md5sums entry" check_md5sums "$work/no-entry.deb" -- \
  "quorvanta: /usr/share/games/quorvanta/Setting.txt has no md5sums entry"

cp -a "$install" "$work/missing"
rm "$work/missing/usr/share/applications/quorvanta.desktop"
echo extra >"$work/missing/usr/share/games/quorvanta/Extra.txt"
pack "$work/missing" "$work/missing.deb"
expect "a file missing, one too many" check_listed "$list" "$work/missing.deb" -- \
  "quorvanta: /usr/share/applications/quorvanta.desktop is in the list ($list), not in the package" \
  "quorvanta: /usr/share/games/quorvanta/Extra.txt is in the package, not in the list ($list)"

# The game's package without the data package it depends on at its version, then with it.
mkdir -p "$work/empty/usr/share/doc/quorvanta-data"
echo data >"$work/empty/usr/share/doc/quorvanta-data/copyright"
pack "$install" "$work/game.deb" quorvanta "fonts-noto-cjk | fonts-japanese-gothic, quorvanta-data (= 1.0-1), libc6 (>= 2.35)"
pack "$work/empty" "$work/data.deb" quorvanta-data
expect "the game without its data" check_set "$work/game.deb" -- \
  "quorvanta depends on quorvanta-data (= 1.0-1), which is not among the packages:  quorvanta=1.0-1"
expect "the game with its data" check_set "$work/game.deb" "$work/data.deb" --
expect "the game with its data, files" check_listed "$list" "$work/game.deb" "$work/data.deb" --

# dpkg --verify's report of a changed file and of a missing one.
expect "dpkg --verify, nothing changed" verify_verdict "" --
expect "dpkg --verify, a changed and a missing file" verify_verdict \
  $'??5?????? /usr/share/games/quorvanta/Texture/MM_Back.png\nmissing   /usr/share/games/quorvanta/Setting.txt' -- \
  "dpkg --verify: /usr/share/games/quorvanta/Texture/MM_Back.png is not what its package's md5sums say (??5?????? /usr/share/games/quorvanta/Texture/MM_Back.png)" \
  "dpkg --verify: /usr/share/games/quorvanta/Setting.txt is gone (missing   /usr/share/games/quorvanta/Setting.txt)"

# The real validators on the project's own menu entry and metadata, then on broken copies.
validate() {
  local what=$1 file=$2 status=0 report
  if [ "$what" = "menu entry" ]; then
    report=$(desktop-file-validate "$file" 2>&1) || status=$?
  else
    report=$(appstreamcli validate --pedantic --no-net "$file" 2>&1) || status=$?
  fi
  validator_verdict "$what" "$file" "$status" "$report"
}
linux=$source/resources/linux
cp "$linux/org.quorvanta.quorvanta.desktop" "$work/good.desktop"
sed 's/@QV_[A-Z_]*URL@/https:\/\/quorvanta.example/' "$linux/org.quorvanta.quorvanta.metainfo.xml" >"$work/good.metainfo.xml"
expect "the menu entry" validate "menu entry" "$work/good.desktop" --
expect "the metadata" validate "AppStream metadata" "$work/good.metainfo.xml" --
sed 's/^Categories=.*/Categories=Game;NoSuchCategory;/' "$work/good.desktop" >"$work/broken.desktop"
out=$(validate "menu entry" "$work/broken.desktop" 2>&1 || true)
echo "a broken menu entry: $out"
grep -q "^FAILED: menu entry $work/broken.desktop: .*NoSuchCategory" <<<"$out" ||
  { echo "FAILED: a menu entry with an unknown category passes"; status=1; }
sed 's/<\/summary>/<\/summar>/' "$work/good.metainfo.xml" >"$work/broken.metainfo.xml"
out=$(validate "AppStream metadata" "$work/broken.metainfo.xml" 2>&1 || true)
echo "broken metadata: $out"
grep -q "^FAILED: AppStream metadata $work/broken.metainfo.xml: " <<<"$out" ||
  { echo "FAILED: metadata that is no XML passes"; status=1; }

# A unit whose ExecStart names the executable, then one naming an executable that is not there.
mkdir -p "$work/unit/lib/systemd/system" "$work/unit/usr/games"
cp "$install/usr/games/quorvanta" "$work/unit/usr/games/quorvanta-server"
printf '[Service]\nUser=_quorvanta\nExecStart=/usr/games/quorvanta-server --config /etc/quorvanta/server.conf\n' \
  >"$work/unit/lib/systemd/system/quorvanta-server.service"
expect "a unit that starts the server" unit_verdict "$work/unit" /lib/systemd/system/quorvanta-server.service --
printf '[Service]\nUser=_quorvanta\nExecStart=-/usr/games/missing-server --config /etc/quorvanta/server.conf\n' \
  >"$work/unit/lib/systemd/system/quorvanta-server.service"
expect "a unit that names a missing executable" unit_verdict "$work/unit" /lib/systemd/system/quorvanta-server.service -- \
  "the unit /lib/systemd/system/quorvanta-server.service starts /usr/games/missing-server, which the installed packages do not hold as an executable"

# The ports a process listens on, from /proc: a listener on a loopback port of the system's
# choosing, and a process with no socket.
perl -MIO::Socket::INET -e '$s = IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0) or die; open(my $f, ">", $ARGV[0]); print $f $s->sockport, "\n"; close $f; sleep 60' \
  "$work/port" &
listener=$!
tries=0
until [ -s "$work/port" ] || [ $tries -ge 300 ]; do
  tries=$((tries + 1))
  sleep 0.1
done
ports=$(listening_ports "$listener")
echo "a loopback listener on port $(cat "$work/port" 2>/dev/null): listening_ports gives \"$ports\""
[ "$ports" = "$(cat "$work/port" 2>/dev/null) " ] || { echo "FAILED: the listener's port is not found"; status=1; }
kill "$listener" 2>/dev/null || true
wait "$listener" 2>/dev/null || true
[ -z "$(listening_ports $$)" ] || { echo "FAILED: a shell without sockets listens on $(listening_ports $$)"; status=1; }

# The dialogs' characters from the sources: the input configuration's title among them.
charset=$(dialog_charset "$source/src")
echo "the dialogs' characters: $(echo "$charset" | wc -w)"
case " $charset " in
  *" 5165 "*" 529b "*" 5b9a "*" 8a2d "*) ;;
  *)
    echo "FAILED: the dialogs' characters lack those of 入力設定: $charset"
    status=1
    ;;
esac
expect "a font for every character" font_verdict "Noto Sans CJK JP" "" --
expect "no font for two characters" font_verdict "" "5165 529b" -- \
  "no installed font covers every character of the dialogs' texts: GTK draws boxes for U+5165, U+529b"
# The font step itself, fontconfig set up to see only the DejaVu fonts, then the Noto CJK fonts.
for fonts in dejavu:/usr/share/fonts/truetype/dejavu noto:/usr/share/fonts/opentype/noto; do
  cat >"$work/${fonts%%:*}.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>${fonts#*:}</dir><cachedir>$work/font-cache</cachedir></fontconfig>
CONF
done
in_root() { env FONTCONFIG_FILE="$font_conf" "$@"; }
font_conf=$work/dejavu.conf
expect "the font step, no font for Japanese" check_font -- \
  "no installed font covers every character of the dialogs' texts: GTK draws boxes for U+"
font_conf=$work/noto.conf
expect "the font step, the Noto CJK fonts" check_font --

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

[ "$(asked_niceness 1 5)" = 19 ] && [ "$(asked_niceness 2 5)" = 15 ] && [ "$(asked_niceness 2 12)" = 19 ] &&
  [ "$(asked_niceness 3 5)" = 5 ] && [ "$(asked_niceness 9 5)" = 5 ] && [ "$(asked_niceness 6 0)" = -20 ] ||
  { echo "FAILED: the niceness asked by the levels"; status=1; }
exit $status
