#!/bin/bash
# Reads each scene file of a folder in a process of its own and prints the
# file's size, the process's peak resident memory and processor time (user
# and system), and what came of it.
#   bench/scene-memory.sh build/bench/pelmora_scene_memory FOLDER
set -uo pipefail
binary=$1
folder=$2
printf '%-22s %10s %10s %8s  %s\n' file "size MiB" "peak MiB" "cpu s" outcome
for file in "$folder"/*.json; do
    said=$( { /usr/bin/time -f 'PEAK %M %U %S' "$binary" "$file"; } 2>&1 | grep -v '^Command exited')
    read -r _ peak user system <<<"$(grep '^PEAK ' <<<"$said")"
    printf '%-22s %10.1f %10.1f %8s  %s\n' "$(basename "$file")" "$(awk "BEGIN{print $(stat -c %s "$file")/1048576}")" \
        "$(awk "BEGIN{print $peak/1024}")" "$(awk "BEGIN{print $user+$system}")" "$(grep -v '^PEAK ' <<<"$said" | cut -c1-80)"
done
