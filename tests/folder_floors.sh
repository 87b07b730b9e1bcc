#!/usr/bin/env bash
# The folders of src/ stand on floors (docs/architecture.md): base/ includes no other folder,
# and no folder includes one that includes it back, directly or through others. The one way up
# is the application class's header, app/jolking_dorvel.h, which the class's members in every
# folder include. Prints every include that closes a loop, and fails if there is one.
#   tests/folder_floors.sh [SRC]    (default: the repository's src/)
set -euo pipefail
src="$(cd "${1:-$(dirname "$0")/../src}" && pwd)"

folders=()
for dir in "$src"/*/; do
    folders+=("$(basename "$dir")")
done

declare -A example # "FROM TO": the first include found from folder FROM into folder TO
declare -A reaches # "FROM TO": FROM includes TO, directly or through other folders
for file in "$src"/*/*.h "$src"/*/*.cpp; do
    from="$(basename "$(dirname "$file")")"
    while IFS= read -r included; do
        to="${included%%/*}"
        if [ "$to" = "$from" ] || [ ! -d "$src/$to" ] || [ "$included" = app/jolking_dorvel.h ]; then
            continue
        fi
        [ -n "${example["$from $to"]:-}" ] || example["$from $to"]="${file#"$src"/} includes $included"
        reaches["$from $to"]=1
    done < <(sed -n 's/^#include "\([a-z_]*\/[a-z_0-9]*\.h\)".*/\1/p' "$file")
done

for via in "${folders[@]}"; do
    for from in "${folders[@]}"; do
        [ -n "${reaches["$from $via"]:-}" ] || continue
        for to in "${folders[@]}"; do
            [ -z "${reaches["$via $to"]:-}" ] || reaches["$from $to"]=1
        done
    done
done

faults=0
for key in "${!example[@]}"; do
    read -r from to <<<"$key"
    if [ "$from" = base ]; then
        echo "base/ includes another folder: ${example[$key]}"
        faults=$((faults + 1))
    elif [ -n "${reaches["$to $from"]:-}" ]; then
        echo "$from/ and $to/ include each other: ${example[$key]}"
        faults=$((faults + 1))
    fi
done
if ((faults)); then
    echo "$faults includes close a loop between the folders of $src"
    exit 1
fi
echo "The folders of $src stand on floors: ${#example[@]} links between folders, no loop."
