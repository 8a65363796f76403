#!/usr/bin/env bash
# scripts/package, the package test, refuses in one line to run where a
# device library other than the simulator is registered in hpna-linkapi,
# before it installs or builds anything, unless told it may. The machine's
# update-alternatives is replaced by a stand-in that shows such a library;
# nothing of the machine is changed.
#
# package_guard_test.sh <source dir>
set -euo pipefail
source=$1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
# a machine with a vendor library registered above the simulator
cat >"$work/bin/update-alternatives" <<'EOS'
#!/bin/sh
[ "$1" = --query ] && [ "$2" = hpna-linkapi ] || exit 2
cat <<EOT
Name: hpna-linkapi
Link: /usr/lib/hpna-tools/liblinkapi.so
Status: auto
Best: /opt/vendor/lib/liblinkapi.so
Value: /opt/vendor/lib/liblinkapi.so

Alternative: /opt/vendor/lib/liblinkapi.so
Priority: 100

Alternative: /usr/lib/hpna-tools/simulator/liblinkapi.so
Priority: 10
EOT
EOS
# every package is installed already, and a test of the stand-ins would
# note an attempt to install one
cat >"$work/bin/dpkg-query" <<'EOS'
#!/bin/sh
printf 'install ok installed'
EOS
cat >"$work/bin/apt-get" <<EOS
#!/bin/sh
echo "apt-get \$*" >>"$work/apt-get.log"
exit 1
EOS
chmod +x "$work/bin"/*

run_package() {
  env -u HPNA_PACKAGE_TEST_MAY_REPLACE PATH="$work/bin:/usr/bin:/bin" "$@" \
    >"$work/out" 2>"$work/err" </dev/null
}

status=0
run_package "$source/scripts/package" "$work/no-build" || status=$?
[[ $status == 1 ]] || fail "refused with exit status $status, expected 1"
[[ $(wc -l <"$work/err") == 1 ]] || fail "the refusal is not one line: $(cat "$work/err")"
grep -q '^package: refusing to run: .*(/opt/vendor/lib/liblinkapi.so).*HPNA_PACKAGE_TEST_MAY_REPLACE=1' "$work/err" ||
  fail "the refusal does not say why and how to allow it: $(cat "$work/err")"
[[ ! -s $work/out ]] || fail "something ran before the refusal: $(cat "$work/out")"
[[ ! -e $work/apt-get.log ]] || fail "apt-get ran: $(cat "$work/apt-get.log")"

# told it may (the environment, or the option): it goes on past the check,
# here to the build tree it is given, which does not exist
for how in env option; do
  status=0
  if [[ $how == env ]]; then
    run_package env HPNA_PACKAGE_TEST_MAY_REPLACE=1 "$source/scripts/package" "$work/no-build" || status=$?
  else
    run_package "$source/scripts/package" --may-replace "$work/no-build" || status=$?
  fi
  grep -q 'refusing' "$work/err" && fail "$how: refused although told it may"
  grep -q "== the build in $work/no-build" "$work/out" || fail "$how: did not go on: $(cat "$work/out" "$work/err")"
done

if ((failures > 0)); then
  echo "$failures package guard check(s) failed" >&2
  exit 1
fi
echo "package guard: all checks passed"
