#!/usr/bin/env bash
# The questions a new user asks of a real build, and whether tanglet-view
# answers them right. Not a test: it prints figures.
#
#   bench/user-questions.sh TANGLET_VIEW TREE PROGRAM [TRUTH_UNITS]
#
# TREE holds compile_commands.json (bear -- make); PROGRAM is the binary
# the build links, relative to TREE. For the whole build and for
# --program=PROGRAM: defined nodes, names defined in several places, the
# files that define main, nodes whose file is spelled with ./ or /../. Then
# -T list's caller lines for the 40 most called functions: how many lines
# of the source at FILE:LINE hold the callee's name (calls through
# pointers left out: the line names the pointer). With TRUTH_UNITS (a list
# of the linked units, bench/linked-units.sh) and GCC's .ci files in TREE,
# recall and precision against GCC's graph (bench/true-graph.sh).
set -euo pipefail
view=$(realpath "${1:?usage: bench/user-questions.sh TANGLET_VIEW TREE PROGRAM [TRUTH_UNITS]}")
tree=$(realpath "${2:?}") program=${3:?} truth=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$tree"
index=$work/index

graph_facts() {  # JSON on standard input
  python3 -c '
import collections, json, sys
g = json.load(sys.stdin)
defined = [n for n in g["nodes"] if n.get("defined")]
places = collections.defaultdict(set)
for n in defined: places[n["name"]].add((n["file"], n["line"]))
twice = sum(1 for p in places.values() if len(p) > 1)
mains = sorted(f for f, _ in places.get("main", ()))
odd = sum(1 for n in defined if n["file"].startswith("./") or "/./" in n["file"] or "/../" in n["file"] or n["file"].startswith("../"))
print(f"  defined nodes {len(defined)}, names defined twice or more {twice}, "
      f"files with ./ or ../ {odd}")
print("  main in: " + (", ".join(mains) or "none"))
'
}

for how in whole program; do
  args=(-p . --index="$index" -T json --max-nodes=0)
  if [[ $how == program ]]; then
    args+=(--program="$program") && echo "--program=$program:"
  else
    echo "the whole build:"
  fi
  "$view" "${args[@]}" 2>"$work/err" | tee "$work/$how.json" | graph_facts
  sed 's/^/  /' "$work/err"
done

# The most called functions, then each caller line of -T list checked.
python3 -c '
import collections, json, sys
g = json.load(open(sys.argv[1]))
calls = collections.Counter(e["target"] for e in g["edges"] if e.get("via") != "pointer")
nodes = g["nodes"]
shown = [nodes[i] for i, _ in calls.most_common() if nodes[i].get("defined")][:40]
for n in shown: print(n["name"] + "@" + n["file"] + ":" + str(n["line"]))
' "$work/program.json" >"$work/asked"
lines=0 held=0
while read -r fn; do
  name=${fn%%@*}
  while IFS=: read -r file line _; do
    lines=$((lines + 1))
    if sed -n "${line}p" "$file" | grep -qw -- "$name"; then held=$((held + 1)); fi
  done < <("$view" -p . --index="$index" --program="$program" -F "$fn" -u 1 -d 0 -T list \
             2>/dev/null | grep -E ' -1$')
done <"$work/asked"
echo "-T list caller lines of the 40 most called: $held of $lines hold the callee's name"

if [[ -n $truth ]]; then
  echo "against GCC's graph, with --program:"
  "$here/true-graph.sh" --units="$truth" --truth=ci --guess="$work/program.json" "$view" "$tree" |
    sed 's/^/  /'
fi
