#!/usr/bin/env bash
# Installs the missing Debian packages of the named lists, tools/packages/NAME.txt (one
# package a line). Quiet and quick when everything is there.
#   tools/deps.sh running building [testing] [fuzzing] [packaging]
set -euo pipefail
lists="$(dirname "$0")/packages"
[[ $# -gt 0 ]] || { echo "usage: tools/deps.sh LIST..." >&2; exit 2; }
missing=()
for name in "$@"; do
    list="$lists/$name.txt"
    [[ -f "$list" ]] || { echo "tools/deps.sh: no package list $list" >&2; exit 2; }
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
    done <"$list"
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
