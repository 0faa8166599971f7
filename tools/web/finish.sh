#!/usr/bin/env bash
# The last step of make web, on the folder the page is served from: names the build by its
# content, stamps the page with that name, writes the service worker that keeps this build for
# offline play, and puts a .br and a .gz beside every file for hosts that serve precompressed
# files (tools/web/serve.py does). Idempotent: run again on an unchanged folder it changes
# nothing, and it compresses again only what changed.
#   tools/web/finish.sh FOLDER
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: finish.sh FOLDER}
cd "$out"
worker=quorvane-sw.js
stampPattern='data-build="[0-9a-f]*"'

# What the page loads: the page, its quorvane-* files and the meshes, but the worker and the
# compressed copies (a host's own files beside them, such as a headers file, are not the page's).
files=()
for f in *; do
    [[ -f $f && $f != *.br && $f != *.gz && $f != "$worker" ]] || continue
    [[ $f == index.html || $f == quorvane* || $f == *.rad ]] && files+=("$f")
done
[[ -f index.html ]] || { echo "finish.sh: no index.html in $out" >&2; exit 2; }

# The build is named by its files' content, the page's own stamp left out.
build=$(for f in "${files[@]}"; do
    if [[ $f == index.html ]]; then
        sed -E "s/$stampPattern/data-build=\"\"/" "$f" | sha256sum | sed "s/-\$/$f/"
    else
        sha256sum "$f"
    fi
done | sha256sum | cut -c1-16)

stamped=$(sed -E "s/$stampPattern/data-build=\"$build\"/" index.html)
if [[ $stamped != "$(cat index.html)" ]]; then printf '%s\n' "$stamped" >index.html; fi

list=$(printf '"%s",' "${files[@]}")
sed -e "s/@QUORVANE_BUILD@/$build/" -e "s/\"@QUORVANE_FILES@\"/${list%,}/" \
    "$root/src/web/page/$worker" >"$worker.new"
if cmp -s "$worker.new" "$worker"; then rm "$worker.new"; else mv "$worker.new" "$worker"; fi

# Brotli at its best and gzip at its best. The copies take their file's time, so a host's
# Last-Modified is the same for all three, and a copy whose time differs is made again.
for f in "${files[@]}" "$worker"; do
    at=$(stat -c %.9Y "$f")
    if [[ ! -f $f.br || ! -f $f.gz || $(stat -c %.9Y "$f.br") != "$at" ||
          $(stat -c %.9Y "$f.gz") != "$at" ]]; then
        brotli -q 11 -f -o "$f.br" "$f"
        gzip -9 -n -c "$f" >"$f.gz"
        touch -r "$f" "$f.br" "$f.gz"
    fi
done
# Copies whose file is gone.
for f in *.br *.gz; do
    [[ -e $f ]] || continue
    [[ -f ${f%.*} ]] || rm -f "$f"
done
echo "web build $build: $out"
