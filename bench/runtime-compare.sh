#!/usr/bin/env bash
# What tanglet-view's graph shows of the calls a program made when it ran:
# the pairs that bench/runtime-record.sh recorded, held against the
# graph's edges, and the functions that ran held against what the graph
# would call dead code or roots that nobody calls. Not a test.
#
#   bench/runtime-compare.sh [OPTION...] PAIRS GRAPH.json
#
# GRAPH.json is the whole graph of the same sources and configuration:
#   tanglet-view -p TREE -T json --max-nodes=0 --fold=0 > GRAPH.json
# A function is its name; where the graph or the run has one name in more
# than one file (statics, several programs of one tree), it is the name and
# the base name of its file.
#
# A pair is a call through a pointer where the graph has no direct call
# for it (an edge without "via"; "via": "pointer" marks a call through a
# pointer), or, with --ci, where GCC's call graph has none. Dead code as the
# summary (-T summary) has it: a defined function that no path of edges
# reaches from a function named main; here the functions marked
# "called_from_outside": true start paths too. A root nobody calls: a
# defined function with no caller in the graph, neither main nor called
# from outside.
#
# Options:
#   --ci=TREE    the direct calls are GCC's: the .ci files of TREE's
#                compilation database (a build with -fcallgraph-info=su)
#   --show=N     print up to N of each kind of miss
#   --json       one JSON line of figures instead of text
set -euo pipefail
ci='' show=0 json=0
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --ci=*) ci=${1#*=} ;;
    --show=*) show=${1#*=} ;;
    --json) json=1 ;;
    *) echo "bench/runtime-compare.sh: unknown option $1" >&2 && exit 2 ;;
  esac
  shift
done
pairs=${1:?usage: bench/runtime-compare.sh [OPTION...] PAIRS GRAPH.json}
graph=${2:?usage: bench/runtime-compare.sh [OPTION...] PAIRS GRAPH.json}

python3 - "$pairs" "$graph" "$ci" "$show" "$json" << 'EOF'
import json, os, re, sys
pairs_at, graph_at, ci_tree, show, as_json = sys.argv[1:]
show = int(show)
base = os.path.basename

run, outside = set(), set()  # (caller, callee) of (name, file); callees entered from outside
for line in open(pairs_at):
    f = line.rstrip('\n').split('\t')
    if len(f) != 4:
        continue
    callee = (f[2], base(f[3]))
    if f[0] == '-':
        outside.add(callee)
    else:
        run.add(((f[0], base(f[1])), callee))
ran = {p[0] for p in run} | {p[1] for p in run} | outside

g = json.load(open(graph_at))
if any('folded' in n for n in g['nodes']):
    print('bench/runtime-compare.sh: the graph has folded boxes; make it with --fold=0 --max-nodes=0',
          file=sys.stderr)
node = {n['id']: (n['name'], base(n['file'])) for n in g['nodes'] if n.get('defined')}
outside_marked = {node[n['id']] for n in g['nodes'] if n.get('called_from_outside') and n['id'] in node}
edges, direct = set(), set()
for e in g['edges']:
    if e['source'] in node and e['target'] in node:
        p = (node[e['source']], node[e['target']])
        edges.add(p)
        if e.get('via', 'direct') == 'direct':
            direct.add(p)
marked = edges - direct  # shown as calls through pointers alone

NODE = re.compile(r'^node: \{ title: "([^"]*)" label: "([^"\\]*)\\n([^"]*?):\d+:\d+')
EDGE = re.compile(r'^edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')
gcc, gcc_defined = None, set()
if ci_tree:
    # GCC's direct calls between the functions it compiled, as
    # bench/true-graph.sh --truth=ci reads them.
    public, units = {}, []
    for e in json.load(open(os.path.join(ci_tree, 'compile_commands.json'))):
        obj = e.get('output') or os.path.splitext(base(e['file']))[0] + '.o'
        path = os.path.splitext(os.path.join(e['directory'], obj))[0] + '.ci'
        if not os.path.exists(path):
            continue
        local, calls = {}, []
        for line in open(path, errors='replace'):
            m = NODE.match(line)
            if m and 'shape : ellipse' not in line:
                local[m[1]] = (m[2], base(m[3]))
                if ':' not in m[1]:
                    public[m[1]] = local[m[1]]
            elif (m := EDGE.match(line)):
                calls.append((m[1], m[2]))
        units.append((local, calls))
    gcc = set()
    for local, calls in units:
        gcc_defined.update(local.values())
        for s, t in calls:
            s, t = local.get(s) or public.get(s), local.get(t) or public.get(t)
            if s and t:
                gcc.add((s, t))

def namesakes(functions):
    files = {}
    for n, f in functions:
        files.setdefault(n, set()).add(f)
    return {n for n, fs in files.items() if len(fs) > 1}

shared = namesakes(ran) | namesakes(node.values()) | namesakes(gcc_defined)
plain = lambda f: f if f[0] in shared else (f[0], '')
pp = lambda ps: {(plain(s), plain(t)) for s, t in ps}
run, edges, direct, marked = pp(run), pp(edges), pp(direct), pp(marked)
ran, outside = set(map(plain, ran)), set(map(plain, outside))
outside_marked = set(map(plain, outside_marked))
defined = {plain(f): k for k, f in node.items()}
if gcc is not None:
    gcc = pp(gcc)

through = run - (gcc if gcc is not None else direct)  # calls through pointers
shown = run & edges

# Dead code and roots, as the summary finds them, from every main and every
# function called from outside.
callees, has_caller = {}, set()
for s, t in edges:
    callees.setdefault(s, set()).add(t)
    has_caller.add(t)
starts = {f for f in defined if f[0] == 'main'} | outside_marked
reached, queue = set(starts), list(starts)
while queue:
    for t in callees.get(queue.pop(), ()):
        if t not in reached:
            reached.add(t)
            queue.append(t)
dead = {f for f in defined if f not in reached}
roots = {f for f in defined if f not in has_caller and f[0] != 'main' and f not in outside_marked}
missing = ran - set(defined)
ran_in = ran - missing

pct = lambda a, b: round(100.0 * a / b, 1) if b else 0.0
figures = {
    'pairs': len(run), 'shown': len(shown), 'shown_pct': pct(len(shown), len(run)),
    'pointer_pairs': len(through), 'pointer_shown': len(through & edges),
    'pointer_shown_pct': pct(len(through & edges), len(through)),
    'pointer_marked': len(through & marked),
    'direct_pairs': len(run - through), 'direct_shown': len((run - through) & edges),
    'functions_ran': len(ran), 'not_in_graph': len(missing),
    'entered_from_outside': len(outside), 'marked_called_from_outside': len(outside_marked),
    'ran_but_dead': len(ran_in & dead), 'ran_but_root': len(ran_in & roots),
    'ran_but_root_from_outside': len(ran_in & roots & outside),
}
name = lambda f: f'{f[0]}@{f[1]}' if f[1] else f[0]
if as_json == '1':
    print(json.dumps(figures))
else:
    f = figures
    by = 'GCC' if gcc is not None else 'the graph'
    print(f"pairs seen at run time {f['pairs']}: shown as an edge {f['shown']} ({f['shown_pct']}%)")
    print(f"  with a direct call in {by} {f['direct_pairs']}: shown {f['direct_shown']}")
    print(f"  through pointers (no direct call in {by}) {f['pointer_pairs']}: shown "
          f"{f['pointer_shown']} ({f['pointer_shown_pct']}%), marked as through a pointer "
          f"{f['pointer_marked']}")
    print(f"functions that ran {f['functions_ran']}: not in the graph {f['not_in_graph']}, "
          f"entered from outside the program {f['entered_from_outside']} "
          f"(graph marks {f['marked_called_from_outside']} called from outside)")
    print(f"  that the graph calls dead code {f['ran_but_dead']}, roots nobody calls "
          f"{f['ran_but_root']} ({f['ran_but_root_from_outside']} of them entered from outside)")
for title, rest in (('not shown', run - edges), ('pointer not shown', through - edges),
                    ('not in graph', {(m,) for m in missing}),
                    ('ran but dead', {(m,) for m in ran_in & dead}),
                    ('ran but root', {(m,) for m in ran_in & roots})):
    for p in sorted(rest)[:show]:
        print(f'{title}\t' + ' -> '.join(map(name, p)))
EOF
