#!/usr/bin/env bash
# The calls a real program makes when it runs, as pairs of function names:
# runs gzip, less or tmux, built with bench/record/record.c, through its
# test suite or scripted sessions, and names the (caller, callee) pairs it
# recorded. bench/runtime-compare.sh holds them against tanglet-view's
# graph. Not a test.
#
#   bench/runtime-record.sh PROGRAM TREE OUT     (PROGRAM: gzip, less or tmux)
#
# TREE is the program's sources (a Debian source package, say) built in
# place with every function instrumented and the recorder linked in, e.g.
#   apt-get source tmux && apt-get build-dep -y tmux
#   cc -O2 -c bench/record/record.c -o /work/trees/record.o
#   cd tmux-3.3a && ./configure CFLAGS='-O0 -g -finstrument-functions' \
#       LDFLAGS=/work/trees/record.o && bear -- make -j2
# (-g: the functions' files come from the debugging information). Keep the
# recorder out of the compiler's flags: it must not be instrumented itself.
#
# The pairs go to OUT, one a line, tab-separated: caller, its file, callee,
# its file; a caller outside the program (a library calling back, a signal,
# the start-up code calling main) is "-" with file "-". The raw records,
# one file per process, stay in OUT.raw/. Sessions run in a scratch
# directory; gzip runs `make check` in TREE first. tmux runs a server on
# the socket benchsock (-L) with no configuration file, and its client is
# attached in a terminal of the system's tmux (socket benchouter), which
# less is run in as well: the system's tmux is needed for less and tmux.
# Environment: PAUSE, seconds between keys (0.15 by default).
set -euo pipefail
program=${1:?usage: bench/runtime-record.sh gzip|less|tmux TREE OUT}
tree=$(cd "${2:?usage: bench/runtime-record.sh gzip|less|tmux TREE OUT}" && pwd)
out=${3:?usage: bench/runtime-record.sh gzip|less|tmux TREE OUT}
binary=$tree/$program
pause=${PAUSE:-0.15}
[[ -x $binary ]] || { echo "bench/runtime-record.sh: no $binary" >&2; exit 1; }
[[ $(nm "$binary") == *' T __cyg_profile_func_enter'* ]] ||
  { echo "bench/runtime-record.sh: $binary has no recorder linked in" >&2; exit 1; }
raw=$out.raw
rm -rf "$raw"
mkdir -p "$raw"
raw=$(cd "$raw" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TANGLET_CALLS_DIR=$raw

# Text to read: the tree's own sources and documents, copied.
texts() {
  find "$tree" -maxdepth 1 -type f \( -name '*.c' -o -name '*.h' -o -name 'README*' -o -name 'NEWS' \
    -o -name 'COPYING' -o -name '*.1' \) | sort | head -40 | xargs -r cp -t "$scratch"
}

# Keys to the pane of the system's tmux that the program runs in.
outer() { tmux -L benchouter -f /dev/null "$@"; }
keys() {
  local k
  for k in "$@"; do
    outer send-keys -t bench -- "$k"
    sleep "$pause"
  done
}
typed() { outer send-keys -t bench -l -- "$1"; sleep "$pause"; }

run_gzip() {
  set +e  # a command that fails is a path like another
  make -C "$tree" check > "$scratch/check.log" 2>&1 ||
    echo "bench/runtime-record.sh: make check failed (recorded all the same)" >&2
  texts
  cd "$scratch"
  local f
  for f in *.c; do cp "$f" "$f.orig"; done
  "$binary" -9 -v ./*.c 2> /dev/null
  "$binary" -l ./*.gz > /dev/null
  "$binary" -lv ./*.gz > /dev/null
  "$binary" -t -v ./*.gz 2> /dev/null
  "$binary" -d ./*.gz
  "$binary" -1 -k -N -n --rsyncable ./*.c
  "$binary" -f -S .z -3 ./*.c.orig
  "$binary" -c -6 < COPYING > copying.gz 2> /dev/null || "$binary" -c -6 < "$(ls ./*.h | head -1)" > copying.gz
  "$binary" -cd < copying.gz > /dev/null
  "$binary" -cd copying.gz copying.gz > /dev/null
  cat copying.gz copying.gz | "$binary" -cdv > /dev/null 2>&1
  mkdir -p sub/deeper && cp ./*.h sub/deeper 2> /dev/null || true
  "$binary" -r -q sub
  "$binary" -r -d -v sub 2> /dev/null
  "$binary" --help > /dev/null
  "$binary" -L > /dev/null
  "$binary" -V > /dev/null
  "$binary" -d no-such.gz 2> /dev/null || true
  printf 'not gzip data\n' > bad.gz
  "$binary" -t bad.gz 2> /dev/null || true
  head -c 200 copying.gz > cut.gz
  "$binary" -t cut.gz 2> /dev/null || true
  "$binary" -cdf bad.gz > /dev/null 2>&1 || true
  if command -v zip > /dev/null; then
    zip -q one.zip ./*.h && "$binary" -cd one.zip > /dev/null 2>&1 || true
    zip -q -0 stored.zip COPYING 2> /dev/null && "$binary" -cd stored.zip > /dev/null 2>&1 || true
  fi
  printf '\037\036packed' > odd.z
  "$binary" -cd odd.z > /dev/null 2>&1 || true
  printf '\037\235\220abc' > odd.Z
  "$binary" -cd odd.Z > /dev/null 2>&1 || true
  printf '\037\240lzh' > odd.lzh.gz
  "$binary" -cd odd.lzh.gz > /dev/null 2>&1 || true
  GZIP=-q "$binary" -c COPYING > /dev/null 2>&1 || true
  "$binary" --synchronous -c -9 COPYING > /dev/null 2>&1 || true
}

run_less() {
  set +e  # a command that fails is a path like another
  texts
  cd "$scratch"
  local first second
  first=$(ls ./*.c | head -1)
  second=$(ls ./*.h | head -1)
  printf 'a line\twith tab\n\033[1mbold\033[0m and \033[31mred\033[0m\nb\bbo\bol\bld\n' > marked.txt
  for i in $(seq 1 400); do printf 'line %d %s\n' "$i" "$(printf 'x%.0s' $(seq 1 $((i % 170))))"; done > long.txt
  gzip -c long.txt > long.txt.gz
  outer new-session -d -s bench -x 100 -y 30 \
    "env TANGLET_CALLS_DIR='$raw' LESSHISTFILE='$scratch/hist' LESSKEYIN=/dev/null TERM=xterm \
     '$binary' -f '$first' '$second' long.txt marked.txt; sleep 1"
  sleep 1
  keys Space Space b j j k G g 50% '='
  typed '/static'; keys Enter n n N '?'; typed 'return'; keys Enter n
  typed '&include'; keys Enter; typed '&'; keys Enter
  typed '-N'; keys Space; typed '-S'; keys Right Left; typed '-i'; typed '-M'; typed '-S'; typed '-N'
  keys ma G "'" a
  typed ':n'; keys G g; typed ':n'; keys Space; typed ':p'; typed ':x'
  typed ':n'; typed ':n'
  typed '-R'; keys g; typed '-R'
  typed '-u'; typed '-U'
  keys h Space q
  typed '/^line 2'; keys Enter n
  typed '/x{3}'; keys Enter
  typed '!'; typed 'true'; keys Enter Enter
  typed '|'; typed "\$"; typed 'wc -l'; keys Enter Enter
  typed ':e'; typed 'long.txt'; keys Enter G
  typed '+'; typed 'g'; keys Enter
  typed ':d'
  typed 'F'; sleep 1; keys C-c
  keys ESC u
  typed '20G'; typed '30g'; keys C-l r R
  typed 'V'; keys Enter
  typed '-P'; typed 'custom prompt'; keys Enter
  keys q
  sleep 0.5
  outer kill-server 2> /dev/null || true
  # Plain runs: a pipe, a missing file, options from the command line.
  "$binary" -V > /dev/null 2>&1 || true
  "$binary" --help < /dev/null > /dev/null 2>&1 || true
  "$binary" -E -X -F "$first" < /dev/null > /dev/null 2>&1 || true
  cat "$second" | "$binary" -F > /dev/null 2>&1 || true
  "$binary" -F no-such-file > /dev/null 2>&1 || true
  "$binary" -F -p static -N "$first" > /dev/null 2>&1 || true
  LESSOPEN='|gzip -cdfq %s' "$binary" -F long.txt.gz > /dev/null 2>&1 || true
}

run_tmux() {
  set +e  # a command that fails is a path like another
  # A command that waits for a prompt or a popup is ended after 10 s.
  local t=(timeout 10 "$binary" -L benchsock -f /dev/null)
  texts
  cd "$scratch"
  "${t[@]}" kill-server 2> /dev/null || true
  "${t[@]}" new-session -d -s one -x 120 -y 40
  "${t[@]}" new-session -d -s two -n editor 'cat'
  outer new-session -d -s bench -x 120 -y 40 \
    "env TANGLET_CALLS_DIR='$raw' TERM=screen-256color '$binary' -L benchsock -f /dev/null attach -t one; sleep 600"
  sleep 1
  "${t[@]}" split-window -h -t one
  "${t[@]}" split-window -v -t one -p 30 'cat'
  "${t[@]}" send-keys -t one:0.0 "cat $(ls ./*.c | head -1)" Enter
  "${t[@]}" send-keys -t one:0.1 'printf "\033[1;31mred\033[0m \033]0;title\007 \033[?1049h alt \033[?1049l\n"' Enter
  "${t[@]}" send-keys -t one:0.1 'seq 1 3000' Enter
  "${t[@]}" select-pane -t one:0.0
  "${t[@]}" resize-pane -t one:0.0 -R 5
  "${t[@]}" resize-pane -Z -t one:0.0
  "${t[@]}" resize-pane -Z -t one:0.0
  "${t[@]}" new-window -t one -n second
  "${t[@]}" rename-window -t one:1 renamed
  "${t[@]}" select-layout -t one:0 tiled
  "${t[@]}" select-layout -t one:0 even-horizontal
  "${t[@]}" next-layout -t one:0
  "${t[@]}" rotate-window -t one:0
  "${t[@]}" swap-pane -s one:0.0 -t one:0.1
  "${t[@]}" break-pane -d -s one:0.2
  "${t[@]}" join-pane -s one:2 -t one:0
  "${t[@]}" set-option -g status-right '#{session_name} #{window_index} #{pane_current_command} #{?pane_active,A,B} #{=10:pane_title} #(echo hi)'
  "${t[@]}" set-option -g status-style 'bg=blue,fg=white,bold'
  "${t[@]}" set-window-option -g mode-keys vi
  "${t[@]}" set-option -g history-limit 5000
  "${t[@]}" set-option -s escape-time 10
  "${t[@]}" set-option -g detach-on-destroy off
  "${t[@]}" set-option -g @user-option value
  "${t[@]}" set-environment -g BENCH 1
  "${t[@]}" show-environment -g > /dev/null
  "${t[@]}" show-options -g > /dev/null
  "${t[@]}" show-options -w -g > /dev/null
  "${t[@]}" show-options -s > /dev/null
  "${t[@]}" bind-key -T prefix y display-message 'bound'
  "${t[@]}" unbind-key -T prefix y
  "${t[@]}" list-keys > /dev/null
  "${t[@]}" list-commands > /dev/null
  "${t[@]}" list-sessions -F '#{session_name}: #{session_windows} #{t:session_created}' > /dev/null
  "${t[@]}" list-windows -a -F '#{window_id} #{window_layout} #{window_flags}' > /dev/null
  "${t[@]}" list-panes -a -F '#{pane_id} #{pane_pid} #{pane_width}x#{pane_height} #{s/a/b/:pane_title}' > /dev/null
  "${t[@]}" list-clients > /dev/null
  "${t[@]}" list-buffers > /dev/null
  "${t[@]}" display-message -p '#{version} #{host_short} #{==:#{session_name},one} #{e|+:1,2} #{l:literal} #{b:pane_current_path} #{d:pane_current_path} #{q:session_name} #{n:session_name} #{m:o*,one} #{C:seq}' > /dev/null
  "${t[@]}" display-message -p -t one:0.1 '#{pane_in_mode} #{cursor_x},#{cursor_y} #{history_size} #{T:status-right} #{W:#{window_name} }' > /dev/null
  "${t[@]}" display-message -a > /dev/null
  "${t[@]}" set-buffer -b named 'buffer text'
  "${t[@]}" show-buffer -b named > /dev/null
  "${t[@]}" save-buffer -b named "$scratch/buffer.txt"
  "${t[@]}" load-buffer -b loaded "$scratch/buffer.txt"
  "${t[@]}" paste-buffer -b loaded -t one:0.2
  "${t[@]}" delete-buffer -b loaded
  "${t[@]}" capture-pane -p -e -t one:0.1 -S -100 > /dev/null
  "${t[@]}" capture-pane -b cap -t one:0.0 -J
  "${t[@]}" copy-mode -t one:0.1
  "${t[@]}" send-keys -t one:0.1 -X search-backward '2'
  "${t[@]}" send-keys -t one:0.1 -X search-again
  "${t[@]}" send-keys -t one:0.1 -X begin-selection
  "${t[@]}" send-keys -t one:0.1 -X cursor-up
  "${t[@]}" send-keys -t one:0.1 -X page-up
  "${t[@]}" send-keys -t one:0.1 -X history-top
  "${t[@]}" send-keys -t one:0.1 -X rectangle-toggle
  "${t[@]}" send-keys -t one:0.1 -X copy-selection-and-cancel
  "${t[@]}" copy-mode -t one:0.1
  "${t[@]}" send-keys -t one:0.1 k k k v w e b '$' 0 y
  "${t[@]}" copy-mode -t one:0.1
  "${t[@]}" send-keys -t one:0.1 -X search-forward-incremental '1'
  "${t[@]}" send-keys -t one:0.1 -X search-reverse
  sleep "$pause"
  "${t[@]}" send-keys -t one:0.1 q
  "${t[@]}" clock-mode -t one:0.0
  sleep "$pause"
  "${t[@]}" send-keys -t one:0.0 q
  "${t[@]}" select-window -t one:0
  sleep 0.5
  # Keys through the attached client: prefix bindings, the prompt, menus,
  # the choosers.
  keys C-b c; typed 'echo from the client'; keys Enter
  keys C-b '"' C-b % C-b o C-b z C-b z C-b Space C-b n C-b p C-b l
  keys C-b : ; typed 'display-message "prompt #{session_name}"'; keys Enter
  keys C-b : ; typed 'new-window -n fromprompt'; keys Enter
  keys C-b , ; typed 'renamed-by-key'; keys Enter
  keys C-b s Down Down Right Enter
  "${t[@]}" switch-client -t one
  keys C-b w Down Enter
  keys C-b '[' k k k Space k k Enter C-b ']'
  keys C-b '?' q
  keys C-b t q
  keys C-b q
  keys C-b '<' Escape C-b '>' Escape
  keys C-b = q
  keys C-b C-o C-b M-1 C-b M-5 C-b Up C-b Down C-b Left C-b Right
  "${t[@]}" switch-client -t one
  keys C-b x y
  "${t[@]}" choose-tree -t one -Zs
  sleep "$pause"
  "${t[@]}" send-keys -t one 'q'
  "${t[@]}" choose-client -t one
  sleep "$pause"
  "${t[@]}" send-keys -t one 'q'
  "${t[@]}" choose-buffer -t one
  sleep "$pause"
  "${t[@]}" send-keys -t one 'q'
  "${t[@]}" display-panes -d 200
  "${t[@]}" display-popup -E 'sleep 0.3' 2> /dev/null
  "${t[@]}" display-menu -t one -x 0 -y 0 'one' 1 'display-message one' 'two' 2 'display-message two'
  sleep "$pause"
  "${t[@]}" send-keys -t one Escape
  "${t[@]}" refresh-client -S
  "${t[@]}" pipe-pane -t one:0.0 -o "cat > '$scratch/piped.txt'"
  "${t[@]}" send-keys -t one:0.0 'echo piped' Enter
  "${t[@]}" pipe-pane -t one:0.0
  "${t[@]}" run-shell 'echo run-shell' > /dev/null
  "${t[@]}" if-shell 'true' 'set-option -g @if yes' 'set-option -g @if no'
  "${t[@]}" wait-for -S nobody
  "${t[@]}" source-file /dev/null
  printf 'set -g @sourced 1\nif -F "#{@sourced}" "set -g @second 2"\n%%if "#{@sourced}"\nset -g @third 3\n%%endif\nbind-key -n F12 display-message f12\n' > "$scratch/conf"
  "${t[@]}" source-file "$scratch/conf"
  "${t[@]}" command-prompt -b -I 'initial' 'display-message %%'
  sleep "$pause"
  keys Enter
  "${t[@]}" confirm-before -b 'display-message confirmed'
  sleep "$pause"
  keys y
  "${t[@]}" respawn-pane -k -t one:0.0
  "${t[@]}" link-window -s one:1 -t two:5
  "${t[@]}" unlink-window -t two:5
  "${t[@]}" move-window -s one:1 -t one:7
  "${t[@]}" swap-window -s one:7 -t one:0
  "${t[@]}" find-window -t one 'cat' 2> /dev/null || true
  "${t[@]}" has-session -t two
  "${t[@]}" rename-session -t two three
  "${t[@]}" lock-server 2> /dev/null || true
  sleep "$pause"
  keys Enter
  "${t[@]}" detach-client -a 2> /dev/null || true
  "${t[@]}" switch-client -t three 2> /dev/null || true
  "${t[@]}" kill-pane -t one:0.1 2> /dev/null || true
  "${t[@]}" kill-window -t three:0
  "${t[@]}" start-server
  "${t[@]}" -C new-session -d -s control < /dev/null > /dev/null 2>&1
  printf 'list-sessions\nrefresh-client -C 100x30\ndisplay-message -p "#{client_name}"\n' |
    "${t[@]}" -C attach -t one > /dev/null 2>&1
  "${t[@]}" -V > /dev/null
  "${t[@]}" no-such-command 2> /dev/null || true
  "${t[@]}" new-session -d -s '' 2> /dev/null || true
  sleep 0.5
  "${t[@]}" kill-session -t one
  "${t[@]}" new-session -d -s last
  "${t[@]}" kill-server
  outer kill-server 2> /dev/null || true
}

case $program in
  gzip) run_gzip ;;
  less) run_less ;;
  tmux) run_tmux ;;
  *) echo "bench/runtime-record.sh: gzip, less or tmux, not $program" >&2; exit 2 ;;
esac
sleep 0.5

# Addresses to names: each function's extent and file from nm; a caller is
# the function that holds the byte before its return address.
nm -S -l --defined-only "$binary" > "$scratch/nm" 2> /dev/null
python3 - "$binary" "$scratch/nm" "$raw" "$out" << 'EOF'
import bisect, os, sys
binary, nm_at, raw, out = sys.argv[1:]
functions = []
for line in open(nm_at, errors='replace'):
    head, _, where = line.rstrip('\n').partition('\t')
    parts = head.split()
    if len(parts) != 4 or parts[2] not in 'tTwW':
        continue
    file = where.rsplit(':', 1)[0] if where else '?'
    functions.append((int(parts[0], 16), int(parts[1], 16), parts[3], file))
functions.sort()
starts = [f[0] for f in functions]

def at(address):
    i = bisect.bisect_right(starts, address) - 1
    if i >= 0 and address < functions[i][0] + max(functions[i][1], 1):
        return functions[i][2], functions[i][3]
    return None

real = os.path.realpath(binary)
pairs, processes, unknown = set(), 0, 0
for name in os.listdir(raw):
    lines = open(os.path.join(raw, name), errors='replace').read().splitlines()
    if not lines or lines[0] != f'# exe {real}':
        continue  # another program of the tree
    processes += 1
    for line in lines[1:]:
        if line.startswith('#'):
            continue
        caller, _, callee = line.partition(' ')
        to = at(int(callee, 16))
        by = ('-', '-') if caller == '-' else at(int(caller, 16) - 1)
        if to is None or by is None:
            unknown += 1
            continue
        pairs.add(by + to)
with open(out, 'w') as f:
    for p in sorted(pairs):
        f.write('\t'.join(p) + '\n')
print(f'{os.path.basename(binary)}: {processes} processes, {len(pairs)} pairs, '
      f'{len({p[2:] for p in pairs})} functions entered' +
      (f', {unknown} addresses not in a function' if unknown else ''), file=sys.stderr)
EOF
