#!/usr/bin/env bash
# The units linked into one program of a tree built in place with a
# compilation database: its source paths, relative to the tree, one a line,
# as bench/true-graph.sh --units= reads them. Not a test.
#
#   bench/linked-units.sh TREE PROGRAM > TREE/linked-units
#
# PROGRAM is the make target of the binary, relative to TREE (gzip, less,
# tmux). It is linked again with a linker map (make PROGRAM
# LDFLAGS=-Wl,-Map=...; a tree configured with LDFLAGS of its own needs them
# in EXTRA_LDFLAGS), and each object the map loads, archive members
# included, is taken back to its source by the database's "output" fields
# (Bear writes them), or by the object's name beside its directory.
set -euo pipefail
tree=$(cd "${1:?usage: bench/linked-units.sh TREE PROGRAM}" && pwd)
program=${2:?usage: bench/linked-units.sh TREE PROGRAM}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$tree/$program"
make -s -C "$tree" "$program" LDFLAGS="${EXTRA_LDFLAGS:-} -Wl,-Map=$work/map" > "$work/log" 2>&1 ||
  { echo "bench/linked-units.sh: relinking $program failed (see make -C $tree $program)" >&2; exit 1; }
python3 - "$tree" "$work/map" << 'PY'
import json, os, re, sys
tree, map_at = sys.argv[1:]
db = json.load(open(os.path.join(tree, 'compile_commands.json')))
source = {}
for e in db:
    obj = os.path.join(e['directory'], e.get('output') or
                       os.path.splitext(os.path.basename(e['file']))[0] + '.o')
    source[os.path.normpath(obj)] = os.path.normpath(os.path.join(e['directory'], e['file']))
by_name = {}
for obj, src in source.items():
    by_name.setdefault(os.path.basename(obj), set()).add(src)
loaded = set()
for line in open(map_at, errors='replace'):
    m = re.match(r'^LOAD (\S+\.o)$', line.strip())
    if m:
        loaded.add(('', m[1]))
    for a, member in re.findall(r'(\S+\.a)\((\S+\.o)\)', line):
        loaded.add((a, member))
units, unknown = set(), []
for archive, obj in loaded:
    if archive:
        path = os.path.normpath(os.path.join(tree, os.path.dirname(archive), obj))
        found = {source[path]} if path in source else {
            s for s in by_name.get(obj, ()) if os.path.dirname(s).startswith(
                os.path.normpath(os.path.join(tree, os.path.dirname(archive))))}
    else:
        path = os.path.normpath(os.path.join(tree, obj))
        found = {source[path]} if path in source else set()
    if len(found) == 1:
        units |= found
    elif not os.path.isabs(obj) or path.startswith(tree + os.sep):
        unknown.append(obj)
for u in sorted(units):
    print(os.path.relpath(u, tree))
for obj in sorted(unknown):
    print(f'bench/linked-units.sh: no unit of the database for {obj}', file=sys.stderr)
PY
