// The list: one line per function, as grep, Vim's quickfix and Emacs'
// compilation mode read them, nearest the focus first.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "view/output/shared.h"

namespace {

// The functions that the walk reached only through pointers: every call
// between one and the view's functions a step nearer the focus goes
// through one. What they go through, by view id, each text once.
std::unordered_map<size_t, std::vector<std::string_view>> reached_through(const call_graph& g,
                                                                          const graph_view& v) {
  std::unordered_map<size_t, std::vector<std::string_view>> through;
  if (g.pointer_edges() == 0 || v.distance.size() != v.nodes.size()) return through;
  std::vector<uint8_t> direct(v.nodes.size(), 0);
  for (const call_edge& e : v.edges) {
    const int32_t da = v.distance[e.caller], db = v.distance[e.callee];
    // A callee a step beyond its caller, or a caller a step beyond its callee.
    const int32_t far = db > 0 && da == db - 1 ? e.callee : da < 0 && db == da + 1 ? e.caller : -1;
    if (far < 0 || direct[far]) continue;
    const int32_t a = v.nodes[e.caller], b = v.nodes[e.callee];
    if (!g.pointer_edge(a, b)) {
      direct[far] = 1;
      through.erase(far);
      continue;
    }
    std::vector<std::string_view>& texts = through[far];
    if (std::find(texts.begin(), texts.end(), g.through(a, b)) == texts.end())
      texts.push_back(g.through(a, b));
  }
  return through;
}

// Where each caller calls the functions a step nearer the focus, by view
// id: a caller is listed at its calls, as cscope lists them, when the
// front end told where they are.
std::vector<std::vector<call_graph::call_site>> call_places(const call_graph& g,
                                                            const graph_view& v) {
  std::vector<std::vector<call_graph::call_site>> places;
  if (!g.has_sites() || v.distance.size() != v.nodes.size()) return places;
  places.resize(v.nodes.size());
  for (const call_edge& e : v.edges) {
    const int32_t d = v.distance[e.caller];
    if (d >= 0 || v.distance[e.callee] != d + 1) continue;
    for (const call_graph::call_site& s : g.sites(v.nodes[e.caller], v.nodes[e.callee])) {
      std::vector<call_graph::call_site>& at = places[e.caller];
      const auto same = [&](const call_graph::call_site& o) {
        return o.file == s.file && o.line == s.line;
      };
      if (std::find_if(at.begin(), at.end(), same) == at.end()) at.push_back(s);
    }
  }
  return places;
}

void put_line_end(out_buffer& out, const graph_view& v, bool walked, size_t k,
                  const std::vector<std::string_view>* through) {
  if (walked) {
    out.put(v.distance[k] > 0 ? " +" : " ");
    out.put_int(v.distance[k]);
  }
  // After the distance, which grep and editors read as the line's end.
  if (through != nullptr) {
    out.put(" (through ");
    for (size_t i = 0; i < through->size(); ++i) {
      if (i > 0) out.put(", ");
      put_plain(out, (*through)[i].empty() ? "a pointer" : (*through)[i]);
    }
    out.put(')');
  }
  out.put('\n');
}

}  // namespace

void write_list(const call_graph& g, const graph_view& v, out_buffer& out) {
  const size_t n = v.nodes.size();
  const bool walked = v.distance.size() == n;
  // Counting sort on (distance, caller before callee), stable: the focus,
  // then -1, +1, -2, +2, ..., each in the view's order.
  auto key = [&](size_t k) -> size_t {
    if (!walked) return 0;
    const int32_t d = v.distance[k];
    return d > 0 ? 2 * static_cast<size_t>(d) : 2 * static_cast<size_t>(-d) - (d < 0);
  };
  std::vector<size_t> start;
  for (size_t k = 0; k < n; ++k) {
    const size_t at = key(k) + 1;
    if (start.size() <= at) start.resize(at + 1, 0);
    ++start[at];
  }
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<size_t> order(n);
  for (size_t k = 0; k < n; ++k) order[start[key(k)]++] = k;
  const auto through = reached_through(g, v);
  const auto places = call_places(g, v);
  for (const size_t k : order) {
    const auto at = through.find(k);
    const std::vector<std::string_view>* via = at != through.end() ? &at->second : nullptr;
    if (k < places.size() && !places[k].empty()) {
      for (const call_graph::call_site& s : places[k]) {
        put_plain(out, g.file_name(s.file));
        out.put(':');
        out.put_int(s.line);
        out.put(": ");
        put_plain(out, g.name(v.nodes[k]));
        put_line_end(out, v, walked, k, via);
      }
      continue;
    }
    put_place(out, g, v.nodes[k]);
    put_line_end(out, v, walked, k, via);
  }
}
