#!/usr/bin/env bash
# Converts each database of a folder with two builds of kjconv, the one of this system and the
# Windows one under Wine, and compares what they give: the exit status, the transcript on
# standard output, the new person file and its log byte for byte (standard error is left out:
# Wine adds its own notes there). Only what
# differs by nature is left out: the elapsed time, the log's date line and the full paths the
# log names (a folder from the root, written with each system's separator).
#
#   testing/compare_builds.sh KJCONV KJCONV_EXE FOLDER
#
# FOLDER holds NAME.DA1 and NAME.DA4 of each database. Wine's settings (WINEPREFIX) come from
# the environment. Prints one line a database and ends with "N passed, N failed".
set -uo pipefail

native=$(realpath "$1")
windows=$(realpath "$2")
databases=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What is left of a transcript or log once the natural differences are masked.
comparable() {
  sed -E -e 's/^(Elapsed conversion time: ).*/\1hh:mm:ss/' \
    -e 's/^(conversion started: ).*/\1-/' \
    -e 's/^((old person|name text|new person) file: +).*[\\/]([^\\/]*)$/\1\3/' "$1"
}

passed=0
failed=0
for database in "$databases"/*.DA1; do
  name=$(basename "$database" .DA1)
  problems=()
  for side in native windows; do
    mkdir -p "$work/$side"
    rm -f "$work/$side"/*
    cp "$databases/$name.DA1" "$databases/$name.DA4" "$work/$side/"
  done
  (cd "$work/native" && printf '%s\nY\n' "$name" | "$native" >stdout 2>stderr)
  echo $? >"$work/native/status"
  (cd "$work/windows" && printf '%s\nY\n' "$name" | wine "$windows" >stdout 2>stderr)
  echo $? >"$work/windows/status"
  for file in status "$name.kjq"; do
    cmp -s "$work/native/$file" "$work/windows/$file" || problems+=("$file differs")
  done
  for file in stdout "$name.kjq.log"; do
    cmp -s <(comparable "$work/native/$file") <(comparable "$work/windows/$file") ||
      problems+=("$file differs")
  done
  if [ ${#problems[@]} -eq 0 ]; then
    echo "$name: the same"
    passed=$((passed + 1))
  else
    echo "$name: ${problems[*]}"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
