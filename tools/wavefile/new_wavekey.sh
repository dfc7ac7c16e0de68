#!/bin/sh
# Writes a new waveform key setting at $1: four random words, readable and writable by its owner only from the
# moment the file exists. The build runs it once for its program folder, so that no key is committed to the tree and
# each build tree's waveform files carry a key of their own; an existing setting is kept (waveform files made with
# it stay readable).
set -eu
out=$1
[ -e "$out" ] && exit 0
umask 077
tmp=$(mktemp "$out.XXXXXX")
trap 'rm -f "$tmp"' EXIT
od -An -N16 -tx4 /dev/urandom | {
  read -r w0 w1 w2 w3
  printf '%s\n' "; The fixed words of the head waveform cipher key, made at random by the build for this program folder." \
    "; Each waveform file's key is formed from these four words and words 1 to 7 of the file's header; files made" \
    "; with other words do not load. Keep this file readable by the controller only. Values are decimal or 0x hex." \
    "[WaveformKey]" "Word0=0x$w0" "Word1=0x$w1" "Word2=0x$w2" "Word3=0x$w3"
} >"$tmp"
mv "$tmp" "$out"
trap - EXIT
