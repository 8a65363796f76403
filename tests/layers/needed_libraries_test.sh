#!/usr/bin/env bash
# The layers of common/ as the linker sees them: hushreport, which reads
# files only, names no device library among the libraries it needs, so it
# starts where none is installed; hushmeter and snoopctl, which talk to
# devices, name it (which shows that the check sees what it looks for).
# usage: needed_libraries_test.sh HUSHREPORT HUSHMETER SNOOPCTL
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The libraries a program needs (readelf -d: its NEEDED entries), one a line.
needed() {
  local dynamic
  dynamic="$(readelf -dW "$1")" || fail "readelf -d $1 failed"
  sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic"
}

report="$(needed "$1")"
[ -n "$report" ] || fail "readelf -d $1 lists no needed library at all"
if grep -q 'linkapi' <<<"$report"; then
  fail "$1 needs the device library:"$'\n'"$report"
fi
for tool in "$2" "$3"; do
  grep -qx 'liblinkapi.so' <<<"$(needed "$tool")" || fail "$tool does not need liblinkapi.so"
done
echo "hushreport needs: $(tr '\n' ' ' <<<"$report")"
