#!/usr/bin/env bash
# Every example of the README and of the documents in docs/ (their sh
# blocks) and of the manual pages (their EXAMPLES), run as written, in order, as a user on a fresh machine would:
# a fresh HOME (no simulator state), the built tools first on PATH, a clone
# whose build/ is this build, and each command's exit status checked.
#
# Only three things differ from a real machine: /tmp/ is a private
# directory of the test, gnuplot is a stand-in that notes its runs (no
# display, no waiting at its prompt), and the tools' waits are virtual.
# Each document gets a /tmp of its own, so that its examples need nothing
# that another document's made.
# The network descriptions that the examples name (my-network.json,
# lab.json) are the example description of linkapi-sim(7).
#
# Not run here: the commands that install packages or build and install the
# project (scripts/*, cmake, cpack, apt-get, update-alternatives); the test
# command itself, scripts/package and Packaging.InstallTree run those.
#
# examples_test.sh <source dir> <build dir> <virtual time library>
set -euo pipefail
source=$1
build=$2
virtual_time=$3

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/stand-in" "$work/clone"
ln -s "$source/docs" "$source/completion" "$source/README.md" "$work/clone/"
ln -s "$build" "$work/clone/build"
cat >"$work/stand-in/gnuplot" <<EOF
#!/bin/sh
echo "\$*" >>"$work/gnuplot.log"
# makes the (smallest whole) picture a script's "set output" names
out=\$(sed -n "s/^set output '\\(.*\\)'\$/\\1/p" "\$1" 2>/dev/null | sed "s/''/'/g")
if [ -n "\$out" ]; then printf 'GIF89a;' >"\$out" || exit 1; fi
EOF
chmod +x "$work/stand-in/gnuplot"

# The example description of linkapi-sim(7), as the descriptions the
# examples name.
sed -n '/^\.SS Example/,/^\.SH /p' "$source/docs/man/linkapi-sim.7" |
  sed -n '/^\.nf/,/^\.fi/p' | sed '1d;$d' | sed 's/\\-/-/g; s/\\(dq/"/g; s/\\e/\\/g' \
  >"$work/lab.json"
grep -q '"devices"' "$work/lab.json" || fail "no example description in linkapi-sim.7"

skipped() {
  # gendef and dlltool work on a vendor's DLL, which no machine here has
  [[ $1 =~ ^(scripts/|cmake |\(cd\ build|cpack|apt-get |update-alternatives |gendef |i686-w64-mingw32-dlltool ) ]]
}

# run_examples <name> <directory> <file of command lines>: the lines in one
# shell, in order, each line's status checked.
run_examples() {
  local name=$1 dir=$2 lines=$3 line status number=0
  mkdir -p "$work/tmp-$name"
  cp "$work/lab.json" "$dir/lab.json"
  cp "$work/lab.json" "$dir/my-network.json"
  local script="$work/$name.sh"
  {
    echo "cd '$dir'"
    while IFS= read -r line; do
      number=$((number + 1))
      if [[ $line == "#BLOCK" ]]; then  # every block starts where the first did
        echo "cd '$dir'"
        continue
      fi
      [[ -z ${line// /} || $line =~ ^[[:space:]]*# ]] && continue
      if skipped "$line"; then
        echo "echo 'skipped: ${line//\'/}'"
        continue
      fi
      line=${line//\/tmp\//$work/tmp-$name/}
      printf '%s\n' "$line"
      printf 'status=$?; [ "$status" -eq 0 ] || echo "FAIL: %s: exit status $status: %q" >&2\n' \
        "$name" "$line"
    done <"$lines"
  } >"$script"
  env -i HOME="$work/home" USER="${USER:-user}" LANG=C.UTF-8 TERM=dumb \
    PATH="$work/stand-in:$build/bin:/usr/bin:/bin" \
    LD_PRELOAD="$virtual_time" VIRTUAL_TIME_TRACE="$work/sleeps.jsonl" MANPAGER=cat PAGER=cat \
    ASAN_OPTIONS=verify_asan_link_order=0 \
    MANWIDTH=80 bash "$script" </dev/null >"$work/$name.out" 2>"$work/$name.err" || true
  if grep -q '^FAIL:' "$work/$name.err"; then
    grep '^FAIL:' "$work/$name.err" >&2
    echo "--- the commands' output:" >&2
    tail -n 40 "$work/$name.out" "$work/$name.err" >&2
    failures=$((failures + 1))
  fi
  grep '^skipped:' "$work/$name.out" || true
  echo "$name: $(grep -cv '^status=\|^cd \|^echo .skipped' "$script") commands run"
}

# The README and the documents in docs/ it links to: every sh block (each
# from the top of the clone), continuation lines joined.
for document in "$source/README.md" "$source"/docs/*.md; do
  name=$(basename "$document" .md)
  awk '/^```sh$/ {inside = 1; print "#BLOCK"; next} /^```$/ {inside = 0} inside' "$document" |
    sed -e ':a' -e '/\\$/N; s/\\\n//; ta' >"$work/$name.lines"
  [[ -s $work/$name.lines ]] || continue
  run_examples "$name" "$work/clone" "$work/$name.lines"
done

# The manual pages: the EXAMPLES sections (each block from the same
# directory), roff escapes undone.
for page in hushmeter.1 snoopctl.1 linkapi-sim.7; do
  sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$source/docs/man/$page" | sed -n '/^\.nf/,/^\.fi/p' |
    sed 's/^\.nf$/#BLOCK/' | grep -v '^\.fi$' | sed 's/\\-/-/g; s/\\(dq/"/g; s/\\e/\\/g' |
    sed -e ':a' -e '/\\$/N; s/\\\n//; ta' >"$work/$page.lines"
  [[ -s $work/$page.lines ]] || fail "$page has no examples"
  mkdir -p "$work/run-$page"
  run_examples "$page" "$work/run-$page" "$work/$page.lines"
done

# the examples drew with gnuplot
[[ -s $work/gnuplot.log ]] || fail "no example ran gnuplot"

if ((failures > 0)); then
  echo "$failures example check(s) failed" >&2
  exit 1
fi
echo "examples: all ran"
