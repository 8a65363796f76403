#!/usr/bin/env bash
# The bash completion of both tools: each file is sourced into a fresh bash,
# given a command line as bash would split it (COMP_WORDS, COMP_CWORD), and
# its answer (COMPREPLY) is compared with what it must be. The options it
# offers must be those of the tool's usage text, and -h.
#
# completion_test.sh <completion dir> <hushmeter> <snoopctl> <hushreport>
set -euo pipefail
completion_dir=$1
hushmeter=$2
snoopctl=$3
hushreport=$4

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/alpha" "$work/apex" "$work/my dir" "$work/beta"
touch "$work/afile" "$work/my file" "$work/beta.txt"

# replies <tool> <word>...: the completion of the last word, one reply a
# line, sorted.
replies() {
  local tool=$1
  shift
  (
    cd "$work"
    bash --norc --noprofile -c '
      source "$1/$2" || exit 1
      complete -p "$2" >/dev/null || { echo "not registered for $2" >&2; exit 1; }
      shift 2
      COMP_WORDS=("$@")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE="${COMP_WORDS[*]}"
      COMP_POINT=${#COMP_LINE}
      "_${COMP_WORDS[0]}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" \
        "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s\n" "${COMPREPLY[@]}"
    ' completion "$completion_dir" "$tool" "$tool" "$@"
  ) | sed '/^$/d' | LC_ALL=C sort
}

# expect <expected replies, separated by |> <tool> <word>...
expect() {
  local expected=$1
  shift
  local got
  got=$(replies "$@" | paste -sd '|' -)
  expected=$(tr '|' '\n' <<<"$expected" | sed '/^$/d' | LC_ALL=C sort | paste -sd '|' -)
  if [[ $got != "$expected" ]]; then
    fail "$* -> [$got], expected [$expected]"
  fi
}

# The options of a usage text: the words that begin its lines with a dash.
usage_options() {
  local output
  output=$("$@" 2>&1) || true
  { grep -oE '^-[A-Za-z?]' <<<"$output"; echo "-h"; } | LC_ALL=C sort -u | paste -sd '|' -
}

hushmeter_options=$(usage_options "$hushmeter" -h)
# -j is beyond the fixed usage text
snoopctl_options=$(usage_options "$snoopctl" -h)
snoopctl_options=$(tr '|' '\n' <<<"$snoopctl_options|-j" | LC_ALL=C sort -u | paste -sd '|' -)
[[ $hushmeter_options == *-R* ]] || fail "hushmeter's usage text lists no options: $hushmeter_options"
[[ $snoopctl_options == *-g* ]] || fail "snoopctl's usage text lists no options: $snoopctl_options"

# hushmeter: options
expect "$hushmeter_options" hushmeter -
expect "$hushmeter_options" hushmeter ''
expect "$hushmeter_options" hushmeter -n -p -
expect "$hushmeter_options" hushmeter -t samples.txt ''
expect "$hushmeter_options" hushmeter -s 00 : 0e : 5c : 00 : 00 : 10 -
expect "-R" hushmeter -R
# the long options, once a word begins with two dashes
expect "--list-stations|--list-stations=json" hushmeter --l
expect "--list-stations|--list-stations=json|--site|--technician|--version" hushmeter --
expect "--site" hushmeter --s
# the free text of --site and --technician is not completed
expect "" hushmeter --site ''
expect "" hushmeter -n --technician A
expect "" hushmeter -x
expect "" hushmeter stray
# files after -t and -f, also after flags in the same word
expect "afile|alpha|apex" hushmeter -t a
expect "afile|alpha|apex" hushmeter -f a
expect "afile|alpha|apex" hushmeter -npt a
expect "beta|beta.txt" hushmeter -n -f be
expect "my dir|my file" hushmeter -t my
# directories only after -d and -k
expect "alpha|apex" hushmeter -d a
expect "alpha|apex" hushmeter -g -k a
expect "alpha|apex" hushmeter -gk a
expect "my dir" hushmeter -d my
expect "beta" hushmeter -d be
# no addresses, no numbers
expect "" hushmeter -s ''
expect "" hushmeter -s 00
expect "" hushmeter -s 00 :
expect "" hushmeter -l 00 : 0e
expect "" hushmeter -i 192
expect "" hushmeter -R ''

# snoopctl: options only; no addresses, no ages
expect "$snoopctl_options" snoopctl -
expect "$snoopctl_options" snoopctl ''
expect "$snoopctl_options" snoopctl -a 01 : 00 : 5e : 01 : 02 : 03 -
expect "$snoopctl_options" snoopctl -g 30 ''
expect "-g" snoopctl -g
expect "" snoopctl -a ''
expect "" snoopctl -a 01
expect "" snoopctl -d 01 : 00 :
expect "" snoopctl -m 00 : 0e
expect "" snoopctl -g ''
expect "" snoopctl -i 10

# hushreport: its long options (the words that begin its usage lines), -h;
# directories after --plot, no numbers, files and directories elsewhere
hushreport_options=$({ "$hushreport" --help | grep -oE '^--?[a-z-]+'; echo "-h"; } |
  LC_ALL=C sort -u | paste -sd '|' -)
[[ $hushreport_options == *--compare* ]] || fail "hushreport's usage text lists no options"
expect "$hushreport_options" hushreport -
expect "--compare|--csv|--csv-interferers|--csv-lines|--csv-network" hushreport --c
expect "--no-blocks" hushreport --no
expect "--json" hushreport --plot pics --j
expect "alpha|apex" hushreport --plot a
expect "my dir" hushreport --plot my
expect "afile|alpha|apex" hushreport a
expect "afile|alpha|apex" hushreport --json --compare a
expect "" hushreport --threshold ''
expect "" hushreport --warning-margin 3

if ((failures > 0)); then
  echo "$failures completion case(s) failed" >&2
  exit 1
fi
echo "completion: all cases passed"
