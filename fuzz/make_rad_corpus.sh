#!/usr/bin/env bash
# Writes a small seed corpus of .rad files (well-formed and a few broken ones) into DIR.
# Usage: fuzz/make_rad_corpus.sh DIR
set -euo pipefail
dir=${1:?usage: $0 DIR}
mkdir -p "$dir"

# Little-endian 32-bit value from an unsigned 32-bit number (floats as their bit patterns).
u32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
i32() { u32 $(($1 & 0xffffffff)); }
ONE=0x3f800000 ZERO=0 TWO=0x40000000 HALF=0x3f000000 MINUS_ONE=0xbf800000
# key: identity orientation at (x, 0, 0) with x given as float bits
key() { u32 $ONE; u32 $ZERO; u32 $ZERO; u32 $ZERO; u32 "$1"; u32 $ZERO; u32 $ZERO; u32 $ZERO; }
vertex() { u32 "$1"; u32 "$2"; u32 "$3"; }
triangle() { i32 "$1"; i32 "$2"; i32 "$3"; u32 "$4"; }
vertices3() { i32 3; vertex $ZERO $ZERO $ZERO; vertex $ONE $ZERO $ZERO; vertex $ZERO $ONE $ZERO; }

# One path of two keys, three vertices, one triangle: 132 bytes.
{ i32 1; i32 2; key $ZERO; key $ONE; vertices3; i32 1; triangle 0 1 2 0x00ff8040; } >"$dir/small.rad"
{ i32 0; vertices3; i32 1; triangle 0 1 2 0x00102030; } >"$dir/no-paths.rad"
{ i32 1; i32 2; key $ZERO; key $TWO; vertices3; i32 0; } >"$dir/no-triangles.rad"
{ i32 3; i32 1; key $HALF; i32 0; i32 3; key $ZERO; key $ONE; key $MINUS_ONE; vertices3
  i32 2; triangle 0 1 2 0x00ffffff; triangle 2 1 0 0xff000000; } >"$dir/three-paths.rad"
{ i32 0; i32 0; i32 0; } >"$dir/empty-scene.rad"
# Broken: cut short, a negative count, an index past the vertices.
head -c 80 "$dir/small.rad" >"$dir/cut-in-vertices.rad"
{ i32 1; i32 -2; } >"$dir/negative-keys.rad"
{ i32 0; vertices3; i32 1; triangle 0 1 3 0; } >"$dir/index-out-of-range.rad"
