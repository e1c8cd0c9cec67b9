#!/usr/bin/env bash
# The package's versions in dpkg's order: snapshots one after another and below the release they
# lead to, the release below its Debian revisions and the next version's snapshots, a tree of no
# known commit below them all, and a `git archive` tarball of HEAD at its snapshot's version.
# The snapshots of the old form, 1.0+git..., stay above every snapshot of the new form and the
# release with its revisions (docs/packaging.md's note: one install with --allow-downgrades), and below
# the next version.
# Usage: version-order.sh SOURCE-DIR PROJECT-VERSION
set -euo pipefail
source=$1
project=$2
hash=2adec300eb60024199e3a0ced75f79380b39a494
version() { cmake "-DSTAMP=$1" "-DPROJECT_VERSION=${2:-$project}" -P "$source/cmake/Version.cmake" 2>&1; }

# 2026-12-11 14:40:00 UTC, then one second later and a day later, by another commit.
early=$(version "1797000000|$hash|")
second=$(version "1797000001|0123456789abcdef0123456789abcdef01234567|")
later=$(version "1797086400|$hash|HEAD -> main, origin/main")
release=$(version "1797172800|$hash|tag: v$project, origin/main")
next=$(version "1797259200|$hash|" "$project.1")
unknown=$(version '$Format:%ct|%H|%D$')
echo "snapshots: $early $second $later; release: $release; next: $next; no commit: $unknown"

status=0
expect() {
  if ! dpkg --compare-versions "$1" "$2" "$3"; then
    echo "FAILED: expected $1 $2 $3"
    status=1
  fi
}
[ "$release" = "$project" ] || { echo "FAILED: the tagged commit gives $release, not $project"; status=1; }
expect "$early" lt "$second"
expect "$second" lt "$later"
expect "$later" lt "$release"
expect "$release" lt "$project-1"
expect "$project-1" lt "$next"
expect "$unknown" lt "$early"
expect "$unknown" lt "$release"
old="$project+git20261211144000.${hash:0:12}"
echo "old form: $old"
expect "$old" gt "$later"
expect "$old" gt "$release"
expect "$old" gt "$project-1"
expect "$old" lt "$next"

# A tarball of HEAD fills cmake/commit.txt in: the same version as the checkout's own.
top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null || true)
if [ -n "$top" ] && [ "$(realpath "$top")" = "$(realpath "$source")" ]; then
  checkout=$(version "$(git -C "$source" log -1 --decorate-refs=refs/tags/ --format='%ct|%H|%D' HEAD)")
  tarball=$(version "$(git -C "$source" archive HEAD cmake/commit.txt | tar -xO | tr -d '\n')")
  echo "HEAD: checkout $checkout, tarball $tarball"
  [ "$checkout" = "$tarball" ] || { echo "FAILED: the tarball of HEAD gives $tarball, the checkout $checkout"; status=1; }
fi
exit $status
