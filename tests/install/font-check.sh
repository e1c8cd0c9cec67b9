#!/usr/bin/env bash
# Configuring stops with a message naming the font when fontconfig has no font that the pictures'
# texts ask for: here fontconfig sees only the DejaVu fonts (or none), never Noto Sans CJK JP.
# Usage: font-check.sh SOURCE-DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>$work/cache</cachedir></fontconfig>
CONF
check() { cmake "-DSVG_DIR=$source/data/Texture" -P "$source/cmake/Fonts.cmake" 2>&1; }
if ! report=$(check); then
  echo "FAILED: the check refuses the fonts this machine has: $report"
  exit 1
fi
if report=$(FONTCONFIG_FILE=$work/fonts.conf check); then
  echo "FAILED: the check passed without the font"
  exit 1
fi
echo "$report"
if ! echo "$report" | tr -s ' \n' ' ' | grep -q 'The font "Noto Sans CJK JP" was not found.*Install it (Debian: fonts-noto-cjk'; then
  echo "FAILED: the message does not name the font and its package"
  exit 1
fi
