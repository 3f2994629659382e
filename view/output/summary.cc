// The summary: what a person reading a program for the first time asks of
// its call graph, in plain text read top-down. Every step is linear in the
// graph but for sorting what it shows, and none recurses, so that a chain
// of calls as deep as the graph is large does not overflow the stack.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "view/output/shared.h"

namespace {

// The roots and the dead-code candidates listed, unless all are asked for.
constexpr size_t kTop = 10, kListed = 20, kCycleNames = 8;

// The view's calls as adjacency lists, in view ids.
struct adjacency {
  std::vector<uint32_t> begin;  // n + 1
  std::vector<int32_t> to;
  const int32_t* from(int32_t k) const { return to.data() + begin[k]; }
  const int32_t* end(int32_t k) const { return to.data() + begin[k + 1]; }
  size_t size(int32_t k) const { return begin[k + 1] - begin[k]; }
};

adjacency make_adjacency(const graph_view& v, bool forward) {
  adjacency a;
  a.begin.assign(v.nodes.size() + 1, 0);
  a.to.resize(v.edges.size());
  for (const call_edge& e : v.edges) ++a.begin[(forward ? e.caller : e.callee) + 1];
  for (size_t k = 1; k < a.begin.size(); ++k) a.begin[k] += a.begin[k - 1];
  std::vector<uint32_t> at(a.begin.begin(), a.begin.end() - 1);
  for (const call_edge& e : v.edges)
    a.to[at[forward ? e.caller : e.callee]++] = forward ? e.callee : e.caller;
  return a;
}

// Tarjan's strongly connected components, with an explicit stack. A
// component's number is smaller than that of any component calling it.
std::vector<int32_t> components(const adjacency& calls, int32_t& count) {
  const auto n = static_cast<int32_t>(calls.begin.size() - 1);
  std::vector<int32_t> index(n, -1), low(n), component(n, -1), open;
  struct frame {
    int32_t node;
    uint32_t next;
  };
  std::vector<frame> frames;
  int32_t counter = 0;
  count = 0;
  auto enter = [&](int32_t k) {
    index[k] = low[k] = counter++;
    open.push_back(k);
    frames.push_back({k, calls.begin[k]});
  };
  for (int32_t s = 0; s < n; ++s) {
    if (index[s] >= 0) continue;
    enter(s);
    while (!frames.empty()) {
      frame& f = frames.back();
      const int32_t k = f.node;
      if (f.next < calls.begin[k + 1]) {
        const int32_t w = calls.to[f.next++];
        if (index[w] < 0)
          enter(w);
        else if (component[w] < 0)  // still open: on the stack
          low[k] = std::min(low[k], index[w]);
        continue;
      }
      frames.pop_back();
      if (!frames.empty()) low[frames.back().node] = std::min(low[frames.back().node], low[k]);
      if (low[k] != index[k]) continue;
      int32_t w;
      do {
        w = open.back();
        open.pop_back();
        component[w] = count;
      } while (w != k);
      ++count;
    }
  }
  return component;
}

// How the lists of names name a function: by its name, and where another
// function of the view has the same name, "helper (src/main.c:6)" or
// "helper (no definition)".
struct naming {
  const call_graph& g;
  const graph_view& v;
  std::vector<uint8_t> namesake;  // per view node

  naming(const call_graph& graph, const graph_view& view) : g(graph), v(view) {
    std::unordered_map<std::string_view, int32_t> first;  // the first of each name
    namesake.assign(v.nodes.size(), 0);
    for (int32_t k = 0; k < static_cast<int32_t>(v.nodes.size()); ++k) {
      const auto [at, added] = first.emplace(g.name(v.nodes[k]), k);
      if (!added) namesake[at->second] = namesake[k] = 1;
    }
  }
  std::string operator()(int32_t k) const {
    const int32_t id = v.nodes[k];
    std::string text(g.name(id));
    if (!namesake[k]) return text;
    if (!g.defined(id)) return text + " (no definition)";
    return text + " (" + std::string(g.file(id)) + ":" + std::to_string(g.line(id)) + ")";
  }
};

// Names separated by commas, wrapped, then how many more there were.
void put_names(out_buffer& out, const naming& names, const std::vector<int32_t>& shown,
               size_t total, std::string_view indent) {
  size_t column = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    const std::string name = names(shown[i]);
    // Lines of at most 78 columns, their comma included, unless a name is longer.
    if (column == 0 || column + 3 + name.size() > 78) {
      if (i != 0) out.put(",\n");
      out.put(indent);
      column = indent.size();
    } else {
      out.put(", ");
      column += 2;
    }
    put_plain(out, name);
    column += name.size();
  }
  if (total > shown.size()) {
    out.put(shown.empty() ? indent : ", and ");
    put_count(out, total - shown.size());
    out.put(" more");
  }
  if (total != 0) out.put('\n');
}

void put_counts(out_buffer& out, const call_graph& g, const graph_view& v) {
  size_t defined = 0, self = 0;
  std::vector<uint8_t> file;
  size_t files = 0;
  for (const int32_t id : v.nodes) {
    if (!g.defined(id)) continue;
    ++defined;
    const auto f = static_cast<size_t>(g.file_index(id));
    if (file.size() <= f) file.resize(f + 1, 0);
    files += file[f] == 0;
    file[f] = 1;
  }
  size_t pointer = 0;
  for (const call_edge& e : v.edges) {
    self += e.caller == e.callee;
    pointer += g.pointer_edge(v.nodes[e.caller], v.nodes[e.callee]);
  }
  out.put("functions: ");
  put_count(out, v.nodes.size());
  out.put(" (");
  put_count(out, defined);
  out.put(" defined, ");
  put_count(out, v.nodes.size() - defined);
  out.put(" without definition) in ");
  put_count(out, files);
  out.put(files == 1 ? " file\ncalls: " : " files\ncalls: ");
  put_count(out, v.edges.size());
  if (pointer != 0) {
    out.put(" (");
    put_count(out, v.edges.size() - pointer);
    out.put(" direct, ");
    put_count(out, pointer);
    out.put(" through pointers)");
  }
  out.put(", ");
  put_count(out, self);
  out.put(self == 1 ? " function calls itself\n" : " functions call themselves\n");
}

bool by_name(const call_graph& g, const graph_view& v, int32_t a, int32_t b) {
  const int c = g.name(v.nodes[a]).compare(g.name(v.nodes[b]));
  return c != 0 ? c < 0 : a < b;
}

// The first `listed` of names by name (0: all), then how many more, under
// title.
void put_sorted(out_buffer& out, const naming& n, std::vector<int32_t> names, size_t listed,
                const char* title) {
  const size_t total = names.size(), shown = listed == 0 ? total : std::min(total, listed);
  std::partial_sort(names.begin(), names.begin() + shown, names.end(),
                    [&](int32_t a, int32_t b) { return by_name(n.g, n.v, a, b); });
  names.resize(shown);
  out.put(title);
  put_count(out, total);
  out.put('\n');
  put_names(out, n, names, total, "  ");
}

// Code outside the program calls these (a qsort comparison, a signal
// handler): they are no roots of its own calls, nor dead.
void put_roots(out_buffer& out, const naming& names, const adjacency& in, size_t listed) {
  const call_graph& g = names.g;
  const graph_view& v = names.v;
  std::vector<int32_t> roots, outside;
  for (int32_t k = 0; k < static_cast<int32_t>(v.nodes.size()); ++k) {
    if (g.called_from_outside(v.nodes[k])) {
      outside.push_back(k);
      continue;
    }
    bool called = false;
    for (const int32_t* c = in.from(k); c != in.end(k); ++c) called = called || *c != k;
    if (!called) roots.push_back(k);
  }
  put_sorted(out, names, std::move(roots), listed, "\nroots, the functions nobody else calls: ");
  if (!outside.empty())
    put_sorted(out, names, std::move(outside), listed, "called from outside the program: ");
}

// The kTop functions with the most calls one way, most first, then by name.
void put_top(out_buffer& out, const naming& names, const adjacency& calls, const char* title) {
  const call_graph& g = names.g;
  const graph_view& v = names.v;
  std::vector<int32_t> top;
  for (int32_t k = 0; k < static_cast<int32_t>(v.nodes.size()); ++k) {
    if (calls.size(k) != 0) top.push_back(k);
  }
  const size_t shown = std::min(top.size(), kTop);
  std::partial_sort(top.begin(), top.begin() + shown, top.end(), [&](int32_t a, int32_t b) {
    return calls.size(a) != calls.size(b) ? calls.size(a) > calls.size(b) : by_name(g, v, a, b);
  });
  out.put(title);
  for (size_t i = 0; i < shown; ++i) {
    char count[24];
    out.put(std::string_view(count,
                             std::snprintf(count, sizeof count, "  %7zu  ", calls.size(top[i]))));
    put_plain(out, names(top[i]));
    out.put('\n');
  }
}

// The components of more than one function, largest first.
void put_cycles(out_buffer& out, const naming& names, const std::vector<int32_t>& component,
                int32_t count) {
  const call_graph& g = names.g;
  const graph_view& v = names.v;
  std::vector<size_t> size(count, 0);
  for (const int32_t c : component) ++size[c];
  // A cycle closed only by calls through pointers has no function on a
  // cycle of direct calls.
  std::vector<uint8_t> direct(count, 0);
  for (size_t k = 0; k < component.size(); ++k)
    direct[component[k]] |= !g.pointer_cycle_only(v.nodes[k]);
  std::vector<int32_t> cycles;
  size_t in_cycles = 0, pointers_only = 0;
  for (int32_t c = 0; c < count; ++c) {
    if (size[c] < 2) continue;
    cycles.push_back(c);
    in_cycles += size[c];
    pointers_only += !direct[c];
  }
  // Names only for the cycles: most components are one function each, and a
  // list for every one cost more than the rest of the summary.
  std::vector<int32_t> slot(count, -1);
  for (size_t i = 0; i < cycles.size(); ++i) slot[cycles[i]] = static_cast<int32_t>(i);
  std::vector<std::vector<int32_t>> listed(cycles.size());
  for (int32_t k = 0; k < static_cast<int32_t>(v.nodes.size()); ++k) {
    const int32_t at = slot[component[k]];
    if (at >= 0 && listed[at].size() <= kCycleNames) listed[at].push_back(k);
  }
  auto members = [&](int32_t c) -> std::vector<int32_t>& { return listed[slot[c]]; };
  std::sort(cycles.begin(), cycles.end(), [&](int32_t a, int32_t b) {
    return size[a] != size[b] ? size[a] > size[b] : members(a)[0] < members(b)[0];
  });
  out.put("\ncall cycles, functions that call each other round: ");
  put_count(out, cycles.size());
  out.put(" (");
  put_count(out, in_cycles);
  out.put(" functions)");
  if (pointers_only != 0) {
    out.put(", ");
    put_count(out, pointers_only);
    out.put(" only through pointers");
  }
  out.put('\n');
  for (size_t i = 0; i < cycles.size() && i < kTop; ++i) {
    const int32_t c = cycles[i];
    out.put("  ");
    put_count(out, size[c]);
    out.put(direct[c] ? " functions:\n" : " functions, only through pointers:\n");
    members(c).resize(std::min(members(c).size(), kCycleNames));
    put_names(out, names, members(c), size[c], "    ");
  }
  if (cycles.size() > kTop) {
    out.put("  and ");
    put_count(out, cycles.size() - kTop);
    out.put(" more\n");
  }
}

// The longest chain of calls from a start through the components, each
// one step, and within each the fewest calls from where the chain enters
// it to the call that leaves it: a chain that repeats no function.
std::vector<int32_t> longest_chain(const adjacency& calls, const std::vector<int32_t>& component,
                                   int32_t count, const std::vector<int32_t>& starts) {
  const size_t n = component.size();
  std::vector<uint32_t> first(count + 1, 0);  // the nodes by component
  for (const int32_t c : component) ++first[c + 1];
  for (int32_t c = 0; c < count; ++c) first[c + 1] += first[c];
  std::vector<int32_t> by_component(n);
  std::vector<uint32_t> at(first.begin(), first.end() - 1);
  for (size_t k = 0; k < n; ++k) by_component[at[component[k]]++] = static_cast<int32_t>(k);
  // Callees' components come first: each best is final when read.
  std::vector<int32_t> best(count, 0);
  std::vector<call_edge> leave(count, {-1, -1});
  for (int32_t c = 0; c < count; ++c) {
    for (uint32_t i = first[c]; i < first[c + 1]; ++i) {
      const int32_t u = by_component[i];
      for (const int32_t* w = calls.from(u); w != calls.end(u); ++w) {
        const int32_t d = component[*w];
        if (d != c && best[d] + 1 > best[c]) {
          best[c] = best[d] + 1;
          leave[c] = {u, *w};
        }
      }
    }
  }
  int32_t x = starts[0];
  for (const int32_t s : starts) x = best[component[s]] > best[component[x]] ? s : x;
  std::vector<int32_t> chain, parent(n, -1), queue;
  for (;;) {
    const int32_t c = component[x], u = leave[c].caller;
    const size_t from = chain.size();
    // Breadth first inside the component, from x until u.
    queue.assign(1, x);
    parent[x] = x;
    for (size_t q = 0; u >= 0 && parent[u] < 0; ++q) {
      for (const int32_t* w = calls.from(queue[q]); w != calls.end(queue[q]); ++w) {
        if (component[*w] == c && parent[*w] < 0) {
          parent[*w] = queue[q];
          queue.push_back(*w);
        }
      }
    }
    for (int32_t y = u < 0 ? x : u; y != x; y = parent[y]) chain.push_back(y);
    chain.push_back(x);
    std::reverse(chain.begin() + static_cast<std::ptrdiff_t>(from), chain.end());
    if (u < 0) return chain;
    x = leave[c].callee;
  }
}

// Defined functions that no start reaches, by file and line.
std::vector<int32_t> not_reached(const call_graph& g, const graph_view& v, const adjacency& calls,
                                 const std::vector<int32_t>& starts) {
  std::vector<uint8_t> reached(v.nodes.size(), 0);
  std::vector<int32_t> queue(starts);
  for (const int32_t s : starts) reached[s] = 1;
  for (size_t q = 0; q < queue.size(); ++q) {
    for (const int32_t* w = calls.from(queue[q]); w != calls.end(queue[q]); ++w) {
      if (!reached[*w]) {
        reached[*w] = 1;
        queue.push_back(*w);
      }
    }
  }
  std::vector<int32_t> dead;
  for (int32_t k = 0; k < static_cast<int32_t>(v.nodes.size()); ++k) {
    if (!reached[k] && g.defined(v.nodes[k])) dead.push_back(k);
  }
  std::stable_sort(dead.begin(), dead.end(), [&](int32_t a, int32_t b) {
    const int32_t fa = g.file_index(v.nodes[a]), fb = g.file_index(v.nodes[b]);
    return fa != fb ? fa < fb : g.line(v.nodes[a]) < g.line(v.nodes[b]);
  });
  return dead;
}

void put_from_starts(out_buffer& out, const call_graph& g, const graph_view& v,
                     const adjacency& calls, const std::vector<int32_t>& component, int32_t count,
                     size_t listed) {
  // From the focus when there is one, else from every function named main.
  std::vector<int32_t> starts;
  for (int32_t k = 0; k < static_cast<int32_t>(v.nodes.size()); ++k) {
    if (v.flags[k] & VIEW_FOCUS) starts.push_back(k);
  }
  const bool focused = !starts.empty();
  for (int32_t k = 0; !focused && k < static_cast<int32_t>(v.nodes.size()); ++k) {
    if (g.name(v.nodes[k]) == "main") starts.push_back(k);
  }
  if (starts.empty()) {
    out.put("\nno function main: no chain of calls from it, nor dead-code candidates\n");
    return;
  }
  const char* from = focused ? "the focus" : "main";
  const std::vector<int32_t> chain = longest_chain(calls, component, count, starts);
  out.put("\nlongest chain of calls from ");
  out.put(from);
  out.put(", no function twice: ");
  put_count(out, chain.size() - 1);
  out.put(chain.size() == 2 ? " call\n" : " calls\n");
  for (const int32_t k : chain) {
    out.put("  ");
    put_place(out, g, v.nodes[k]);
    out.put('\n');
  }
  // What code outside the program calls is live, and so is what it calls.
  const size_t own = starts.size();
  for (int32_t k = 0; k < static_cast<int32_t>(v.nodes.size()); ++k) {
    if (g.called_from_outside(v.nodes[k])) starts.push_back(k);
  }
  const std::vector<int32_t> dead = not_reached(g, v, calls, starts);
  out.put("\ndead-code candidates, defined and called by nothing that ");
  out.put(from);
  out.put(starts.size() > own ? " or a function called from outside reaches: " : " reaches: ");
  put_count(out, dead.size());
  // Without calls through pointers in the graph, cflow's or --direct, a
  // callback looks dead.
  if (!dead.empty() && g.pointer_edges() == 0)
    out.put("\n(calls through pointers are not seen: a function called only so is listed)");
  out.put('\n');
  const size_t shown = listed == 0 ? dead.size() : std::min(dead.size(), listed);
  for (size_t i = 0; i < shown; ++i) {
    out.put("  ");
    put_place(out, g, v.nodes[dead[i]]);
    out.put('\n');
  }
  if (shown < dead.size()) {
    out.put("  and ");
    put_count(out, dead.size() - shown);
    out.put(" more: --max-nodes=0 lists them all\n");
  }
}

}  // namespace

void write_summary(const call_graph& g, const graph_view& v, const write_options& o,
                   out_buffer& out) {
  const adjacency calls = make_adjacency(v, true), callers = make_adjacency(v, false);
  int32_t count;
  const std::vector<int32_t> component = components(calls, count);
  const naming names(g, v);
  const size_t listed = o.all_listed ? 0 : kListed;
  put_counts(out, g, v);
  put_roots(out, names, callers, listed);
  put_top(out, names, callers, "\nmost called, by callers:\n");
  put_top(out, names, calls, "most calling, by callees:\n");
  put_cycles(out, names, component, count);
  put_from_starts(out, g, v, calls, component, count, listed);
}
