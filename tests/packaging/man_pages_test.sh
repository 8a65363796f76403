#!/usr/bin/env bash
# The manual pages: groff formats each without a single warning (-ww), man
# renders each, no markup runs words together, and the OPTIONS of each
# tool's page are exactly the options of its usage text (and -h, -?).
#
# man_pages_test.sh <man page dir> <hushmeter> <snoopctl> <hushreport>
set -euo pipefail
man_dir=$1
declare -A binaries=([hushmeter]=$2 [snoopctl]=$3 [hushreport]=$4)

for program in groff man; do
  if ! command -v "$program" >/dev/null; then
    echo "FAIL: $program is not installed; scripts/install-deps installs it (groff-base, man-db)" >&2
    exit 1
  fi
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

pages=(hushmeter.1 snoopctl.1 hushreport.1 linkapi-sim.7)
for page in "${pages[@]}"; do
  file="$man_dir/$page"
  if [[ ! -f $file ]]; then
    fail "$file is missing"
    continue
  fi
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z "$file" 2>&1) || fail "groff failed on $page"
  [[ -z $warnings ]] || fail "groff warns about $page:"$'\n'"$warnings"

  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>&1) || fail "man -l failed on $page"
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    [[ $page == *.7 && $section == SYNOPSIS ]] && continue
    grep -q "^$section\$" <<<"$rendered" || fail "$page has no $section section"
  done
  if [[ $page == *.1 ]]; then
    for section in OPTIONS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES; do
      grep -q "^$section\$" <<<"$rendered" || fail "$page has no $section section"
    done
  fi
done

# Words run together by markup: the alternating-font macros (.BR, .IR, ...)
# join their arguments with no space, so prose left on such a line renders
# as one word ("an upgrade" as "anupgrade"). Two arguments in a row that are
# both plain words (two letters or more) are prose; a join on purpose
# (n th, \ex HH, .hm XXXXXXXX) is not. Each argument is a quoted string or a
# run of non-blanks.
joined_words() {
  local file=$1 number=0 line rest previous argument
  while IFS= read -r line; do
    number=$((number + 1))
    [[ $line =~ ^\.(BR|RB|IR|RI|BI|IB)[[:space:]] ]] || continue
    rest=${line:3}
    previous=""
    while [[ $rest =~ ^[[:space:]]*(\"[^\"]*\"|[^[:space:]]+)(.*)$ ]]; do
      argument=${BASH_REMATCH[1]}
      rest=${BASH_REMATCH[2]}
      argument=${argument#\"}
      argument=${argument%\"}
      if [[ $previous =~ ^[a-z]{2,}$ && $argument =~ ^[a-z]{2,}$ ]]; then
        echo "line $number: $line"
        break
      fi
      previous=$argument
    done
  done <"$file"
}
for page in "${pages[@]}"; do
  [[ -f $man_dir/$page ]] || continue
  joined=$(joined_words "$man_dir/$page")
  [[ -z $joined ]] || fail "$page runs words together (quote the words, or put them on a line of their own):"$'\n'"$joined"
done

# The options a usage text lists: the words that begin its lines with a dash.
usage_options() {
  local output
  output=$("$@" 2>&1) || true
  { grep -oE '^-[A-Za-z?]' <<<"$output"; printf '%s\n' -h '-?'; } | LC_ALL=C sort -u | paste -sd ' ' -
}

# The options a page describes: the tags (the lines after .TP) of its
# OPTIONS section, long options (--version) left out.
page_options() {
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$1" | sed -n '/^\.TP/{n;p;}' | sed 's/\\-\\-[a-z\\-]*//g' |
    grep -oE '\\-[A-Za-z?]' | sed 's/^\\//' | LC_ALL=C sort -u | paste -sd ' ' -
}

# Options beyond the fixed usage text.
declare -A unlisted=([hushmeter]="" [snoopctl]="-j")

for tool in hushmeter snoopctl; do
  from_usage=$(usage_options "${binaries[$tool]}" -h)
  if [[ -n ${unlisted[$tool]} ]]; then
    from_usage=$(tr ' ' '\n' <<<"$from_usage ${unlisted[$tool]}" | LC_ALL=C sort -u | paste -sd ' ' -)
  fi
  from_page=$(page_options "$man_dir/$tool.1")
  [[ $from_usage == *-g* ]] || fail "the usage text of $tool lists no options"
  [[ $from_usage == "$from_page" ]] ||
    fail "$tool.1 describes the options [$from_page], the usage text lists [$from_usage]"
done

# hushreport has long options: those of its usage text and of its page
long_usage=$("${binaries[hushreport]}" --help | grep -oE '^--[a-z-]+' | LC_ALL=C sort -u | paste -sd ' ' -)
long_page=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$man_dir/hushreport.1" | sed -n '/^\.TP/{n;p;}' |
  grep -oE '\\-\\-[a-z\\-]+' | sed 's/\\//g' | LC_ALL=C sort -u | paste -sd ' ' -)
[[ $long_usage == *--compare* ]] || fail "the usage text of hushreport lists no options"
[[ $long_usage == "$long_page" ]] ||
  fail "hushreport.1 describes the options [$long_page], the usage text lists [$long_usage]"

if ((failures > 0)); then
  echo "$failures manual page check(s) failed" >&2
  exit 1
fi
echo "manual pages: all checks passed"
