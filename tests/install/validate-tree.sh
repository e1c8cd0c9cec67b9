#!/usr/bin/env bash
# Installs the build into a scratch prefix and validates the tree as a software centre reads it:
# the AppStream metadata with the menu entry and icons it names, and the menu entry itself.
# Clean means no issue at all, pedantic ones too: both validators exit 0 on some of theirs.
# One is let pass: AppStream 0.16 (Debian 12) does not know <developer>, which AppStream 1.0
# made the developer's tag in place of <developer_name>; the metadata has both.
# Usage: validate-tree.sh BUILD-DIR APP-ID
set -euo pipefail
build=$1
id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
report=$(appstreamcli validate-tree --pedantic --no-net "$prefix") || status=1
echo "$report"
issues=$(echo "$report" | grep -E '^ *[EWIP]: ' | grep -v -E "^ *I: $id:[0-9]+: unknown-tag developer$" || true)
if [ -n "$issues" ]; then
  echo "AppStream issues: $issues"
  status=1
fi
report=$(desktop-file-validate "$prefix/share/applications/$id.desktop") || status=1
if [ -n "$report" ]; then
  echo "$report"
  status=1
fi
exit $status
