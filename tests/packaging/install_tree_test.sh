#!/usr/bin/env bash
# The installed tree: `cmake --install` of the build puts exactly the files
# of the package where they belong (no tests, no benchmarks, no googletest),
# the tools find the simulator in their private directory through a RUNPATH
# that LD_LIBRARY_PATH still overrides, and the installed tools run against
# it (with virtual time: no real waits).
#
# install_tree_test.sh <cmake> <build dir> <source dir> <virtual time library>
set -euo pipefail
cmake=$1
build=$2
source=$3
virtual_time=$4

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The installation directories the build was configured with; an empty
# cache entry stands for the GNUInstallDirs default under DATAROOTDIR.
cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
bindir=$(cached CMAKE_INSTALL_BINDIR)
libdir=$(cached CMAKE_INSTALL_LIBDIR)
datarootdir=$(cached CMAKE_INSTALL_DATAROOTDIR)
[[ -n $bindir && -n $libdir && -n $datarootdir ]] ||
  { echo "FAIL: the installation directories are not in $build/CMakeCache.txt" >&2; exit 1; }
datadir=$(cached CMAKE_INSTALL_DATADIR)
datadir=${datadir:-$datarootdir}
mandir=$(cached CMAKE_INSTALL_MANDIR)
mandir=${mandir:-$datarootdir/man}
docdir=$(cached CMAKE_INSTALL_DOCDIR)
docdir=${docdir:-$datarootdir/doc/hpna-tools}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install failed" >&2; exit 1; }

# exactly these files
expected=$(LC_ALL=C sort <<EOT
$bindir/hushmeter
$bindir/hushreport
$bindir/snoopctl
$libdir/hpna-tools/liblinkapi.so
$libdir/hpna-tools/simulator/liblinkapi.so
$mandir/man1/hushmeter.1.gz
$mandir/man1/hushreport.1.gz
$mandir/man1/snoopctl.1.gz
$mandir/man7/linkapi-sim.7.gz
$datadir/bash-completion/completions/hushmeter
$datadir/bash-completion/completions/hushreport
$datadir/bash-completion/completions/snoopctl
$docdir/README.md
$docdir/changelog.gz
$docdir/copyright
$docdir/docs/design-choices.md
$docdir/docs/development.md
$docdir/docs/install.md
$docdir/docs/performance.md
$docdir/docs/reliability.md
$docdir/docs/reports.md
$docdir/docs/simulator.md
$docdir/docs/usage.md
$docdir/docs/windows.md
$docdir/docs/network-spectrum.gif
$docdir/docs/network-samples.gif
$docdir/docs/hushreport-station.png
$docdir/docs/hushreport-station-10.png
EOT
)
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [[ $installed != "$expected" ]]; then
  fail "installed files differ from the package's list:"$'\n'"$(diff <(echo "$expected") <(echo "$installed") || true)"
fi

# liblinkapi.so is a relative link to the simulator (the tree can move)
link="$prefix/$libdir/hpna-tools/liblinkapi.so"
[[ -L $link && $(readlink "$link") == simulator/liblinkapi.so ]] ||
  fail "$libdir/hpna-tools/liblinkapi.so is not a link to simulator/liblinkapi.so"

# a real device library put in place of the link survives a second install
cp "$prefix/$libdir/hpna-tools/simulator/liblinkapi.so" "$work/real.so"
echo "a stand-in" >>"$work/real.so"
rm "$link"
cp "$work/real.so" "$link"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "the second cmake --install failed"; }
{ [[ ! -L $link ]] && cmp -s "$work/real.so" "$link"; } ||
  fail "a second cmake --install replaced the real library in $libdir/hpna-tools"
grep -q "Keeping the device library" "$work/install.log" || fail "the second install did not say it kept the library"
rm "$link"
ln -s simulator/liblinkapi.so "$link"

# the pages are the sources, compressed
for page in man1/hushmeter.1 man1/snoopctl.1 man1/hushreport.1 man7/linkapi-sim.7; do
  gzip -dc "$prefix/$mandir/$page.gz" | cmp -s - "$source/docs/man/${page#*/}" ||
    fail "$mandir/$page.gz is not docs/man/${page#*/}"
done

# RUNPATH (not RPATH) to the private directory, relative to the binary
for tool in hushmeter snoopctl; do
  dynamic=$(readelf -d "$prefix/$bindir/$tool")
  runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  [[ $runpath == "\$ORIGIN/../$libdir/hpna-tools" ]] ||
    fail "$tool has RUNPATH [$runpath], expected [\$ORIGIN/../$libdir/hpna-tools]"
  grep -q '(RPATH)' <<<"$dynamic" && fail "$tool has an RPATH, which LD_LIBRARY_PATH cannot override"
done

# which liblinkapi.so the dynamic linker picks for a program, with the
# library path given (empty: none)
resolved() {
  local library_path=$1 program=$2
  if [[ -n $library_path ]]; then
    env -u LD_PRELOAD LD_LIBRARY_PATH="$library_path" LD_TRACE_LOADED_OBJECTS=1 "$program"
  else
    env -u LD_PRELOAD -u LD_LIBRARY_PATH LD_TRACE_LOADED_OBJECTS=1 "$program"
  fi | sed -n 's/^[[:space:]]*liblinkapi\.so => \([^ ]*\).*/\1/p'
}
private_library="$prefix/$libdir/hpna-tools/liblinkapi.so"
other="$work/vendor"
mkdir "$other"
cp "$private_library" "$other/"
for tool in hushmeter snoopctl; do
  got=$(resolved "" "$prefix/$bindir/$tool")
  [[ $got -ef $private_library ]] || fail "$tool loads [$got], expected the private $private_library"
  got=$(resolved "$other" "$prefix/$bindir/$tool")
  [[ $got -ef $other/liblinkapi.so ]] || fail "$tool with LD_LIBRARY_PATH loads [$got], expected $other/liblinkapi.so"
done

# The installed tools against the installed simulator's built-in network.
run_dir="$work/run"
mkdir "$run_dir"
run_installed() {
  (cd "$run_dir" && env -u LD_LIBRARY_PATH -u LINKAPI_SIM_NETWORK -u LINKAPI_SIM_QUIET \
    LD_PRELOAD="$virtual_time" VIRTUAL_TIME_TRACE="$work/sleeps.jsonl" \
    LINKAPI_SIM_TRACE="$work/trace.jsonl" LINKAPI_SIM_STATE="$work/state" \
    ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 "$@" </dev/null)
}

status=0
run_installed "$prefix/$bindir/hushmeter" -s 00:0e:5c:00:00:10 -R 2 -p >"$work/out" 2>"$work/err" || status=$?
if [[ $status != 0 ]]; then
  fail "installed hushmeter exited with $status: $(cat "$work/err")"
fi
# simulated readings never pass for real ones
[[ $(cat "$work/err") == "linkapi: simulated network (built-in description), no hardware is measured" ]] ||
  fail "installed hushmeter did not say that the network is simulated: $(cat "$work/err")"
head -c 15 "$run_dir/spectrum.txt" 2>/dev/null | grep -qx '# type=spectrum' ||
  fail "installed hushmeter wrote no spectrum file"
head -c 14 "$run_dir/samples.txt" 2>/dev/null | grep -qx '# type=samples' ||
  fail "installed hushmeter wrote no samples file"
# 2 blocks of 2048 samples (chip id 1) and the header
[[ -f $run_dir/samples.txt && $(wc -l <"$run_dir/samples.txt") == 4097 ]] ||
  fail "the samples file does not hold 2 blocks of 2048 samples"
# (the keys of a trace line may come in any order)
grep '"op":"load"' "$work/trace.jsonl" 2>/dev/null | grep -q '"description":"built-in"' ||
  fail "the installed simulator did not load its built-in network"
grep '"op":"exit"' "$work/trace.jsonl" 2>/dev/null |
  grep '"open_connections":\[\]' | grep -q '"noise_mode":\[\]' ||
  fail "the run left a connection open or a station in noise-measurement mode"
# the installed report reads what the installed hushmeter wrote, and needs
# no device library to start
status=0
env -u LD_PRELOAD "$prefix/$bindir/hushreport" "$run_dir" >"$work/report" 2>"$work/err" || status=$?
[[ $status == 0 || $status == 1 ]] || fail "installed hushreport exited with $status: $(cat "$work/err")"
grep -q '^00:0e:5c:00:00:10 ' "$work/report" || fail "installed hushreport printed no record"
readelf -d "$prefix/$bindir/hushreport" | grep -q 'liblinkapi' &&
  fail "hushreport is linked to the device library"

# the one wait of the run, after noise measurement ends, was virtual
if [[ $(grep -c '"op":"sleep"' "$work/sleeps.jsonl" 2>/dev/null) != 1 ]] ||
  ! grep -q '"op":"sleep","ms":1000\.' "$work/sleeps.jsonl"; then
  fail "expected one virtual wait of 1000 ms, got: $(cat "$work/sleeps.jsonl" 2>/dev/null)"
fi

status=0
run_installed "$prefix/$bindir/snoopctl" -m 00:0e:5c:00:00:01 >"$work/out" 2>"$work/err" || status=$?
[[ $status == 0 ]] || fail "installed snoopctl exited with $status: $(cat "$work/err")"
grep -q '^ 01:00:5e:00:00:fb AGE = 0$' "$work/out" ||
  fail "installed snoopctl did not print the built-in table: $(cat "$work/out")"

if ((failures > 0)); then
  echo "$failures install tree check(s) failed" >&2
  exit 1
fi
echo "install tree: all checks passed"
