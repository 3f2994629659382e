#!/bin/sh
# What the index saves on a real build: the CPU time (user and system, the
# workers counted) of a cold run, of warm runs and of a run after one .c
# file changed, each against the cold one; and the index's size.
#
#   bench/index.sh build/view/tanglet-view TREE [FUNCTION] [FILE.c]
#
# TREE holds compile_commands.json (bear -- make). FUNCTION is asked about
# in the focused question (default window_pane_destroy, tmux's); FILE.c is
# the file changed (default: the first unit of the database). The index
# goes to a folder of its own; FILE.c gets a comment appended, then its
# own bytes back.
set -eu
view=$1 tree=$2 fn=${3:-window_pane_destroy} changed=${4:-}
[ -f "$tree/compile_commands.json" ] || { echo "no $tree/compile_commands.json" >&2; exit 2; }
if [ -z "$changed" ]; then
  changed=$(sed -n 's/^ *"file": "\(.*\.c\)",*$/\1/p' "$tree/compile_commands.json" | head -n 1)
  case $changed in /*) ;; *) changed=$tree/$changed ;; esac
fi
work=$(mktemp -d)
trap 'cp -p "$work/saved.c" "$changed" 2>/dev/null; rm -rf "$work"' EXIT
cp -p "$changed" "$work/saved.c"
index=$work/index

# CPU seconds of one run: the parent and every worker it waited for.
cpu() {
  /usr/bin/time -f '%U %S' -o "$work/time" "$view" -p "$tree" --index="$index" "$@" \
    >"$work/out" 2>"$work/err"
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}
# The median of three runs.
cpu3() {
  { cpu "$@"; cpu "$@"; cpu "$@"; } | sort -n | sed -n 2p
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f%%", 100 * a / b }'; }

rm -rf "$index"
cold=$(cpu -T json)
cp "$work/out" "$work/cold.json"
warm=$(cpu3 -T json)
cmp -s "$work/out" "$work/cold.json" || { echo "a warm run's graph differs from the cold one" >&2; exit 1; }
focused=$(cpu3 -F "$fn" -u 1 -d 0 -T list)
printf '\n/* changed */\n' >>"$changed"
one=$(cpu -T json)
cp -p "$work/saved.c" "$changed"
cold_focused=$(rm -rf "$index"; cpu -F "$fn" -u 1 -d 0 -T list)
size=$(du -sk "$index" | cut -f1)
units=$(ls "$index" | grep -c '^u-')

echo "tree: $tree ($units units in the index, $size KB)"
echo "cold -T json:                  ${cold} s"
echo "warm -T json:                  ${warm} s  ($(ratio "$warm" "$cold") of cold)"
echo "cold -F $fn -u 1 -d 0 -T list: ${cold_focused} s"
echo "warm -F $fn -u 1 -d 0 -T list: ${focused} s  ($(ratio "$focused" "$cold_focused") of cold)"
echo "one .c changed ($(basename "$changed")): ${one} s  ($(ratio "$one" "$cold") of cold)"
