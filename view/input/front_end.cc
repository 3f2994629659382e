/*
 * Gathers each unit's facts and joins the units into one call graph the way the linker joins them.
 * Units the index still holds come from it, and the others are parsed with libclang in workers and
 * then stored. With --program, only the units a linked binary uses are kept; problems with the
 * build are reported on stderr. program_join then adds defined functions as nodes and direct calls
 * as edges. It propagates function addresses through named slots to a fixed point, and draws each
 * call through a pointer to what its slot may hold or, failing that, to every address-taken
 * function of the pointer's type. The join's steps must run in the order read_units calls them,
 * because each step reads the tables the earlier ones fill.
 */
#include "view/input/front_end.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "view/input/libclang.h"
#include "view/input/linked.h"
#include "view/input/unit_index.h"
#include "view/input/workers.h"

namespace {

// Prefix of every message this file writes to stderr.
constexpr char kProgram[] = "tanglet-view";

// The units joined as the linker joins them, then the calls through
// pointers resolved over the whole program.
class program_join {
 public:
  // Only references are kept: the facts and the graph must outlive the join, and node() writes
  // undefined nodes into the same graph.
  program_join(std::vector<unit_facts>& units, call_graph& graph) : units_(units), graph_(graph) {}
  void functions();
  void direct_calls();
  void addresses();
  // How many functions each call through a pointer may reach, and how
  // many sites fell back on the pointer's type.
  struct site_counts {
    std::vector<size_t> targets;
    size_t by_type = 0;
  };
  // With draw false, no pointer edge is added; each caller's number of pointer call sites goes to
  // the graph instead, and the returned counts stay empty.
  site_counts pointer_calls(bool draw);

 private:
  // Gives the graph node of a unit's function, creating it on first use and caching it in nodes_.
  int32_t node(size_t unit, int32_t function);
  // Interns a slot name; ids are dense and index slot_names_, flows_to_ and holds_ alike.
  int32_t slot(const std::string& name);
  void propagate();
  // A fact whose owner is negative belongs to no function and counts as emitted; otherwise its
  // owning function must be kept.
  bool emitted(const unit_facts& u, int32_t owner) const {
    return owner < 0 || u.functions[owner].kept;
  }

  std::vector<unit_facts>& units_;
  call_graph& graph_;
  std::vector<std::vector<int32_t>> nodes_;           // per unit and function: its node, -1 not yet
  std::unordered_map<std::string, int32_t> defined_;  // an external USR: its node, -2 twice
  // USRs of every kept function, external or not; a "P:" slot whose USR is absent here is treated
  // as called from outside.
  std::unordered_set<std::string> defined_usrs_;
  // Caller and callee node pairs already joined by a direct edge; this both dedupes direct edges
  // and stops pointer_calls from adding a second edge for the same pair.
  std::set<std::pair<int32_t, int32_t>> direct_;
  // The slots, what flows between them, the functions each may hold.
  std::unordered_map<std::string, int32_t> slots_;
  std::vector<std::string> slot_names_;
  // Both are indexed by slot id; holds_ entries are sorted and unique only after propagate() runs.
  std::vector<std::vector<int32_t>> flows_to_, holds_;
  std::unordered_map<std::string, std::vector<int32_t>> by_type_;  // address-taken functions
};

// Must run first: every later step resolves functions through nodes_, which this sizes. An
// external USR defined with two different nodes (two units each defining f) becomes -2, so node()
// leaves calls to it pointing at an undefined node rather than picking one definition.
void program_join::functions() {
  nodes_.resize(units_.size());
  for (size_t u = 0; u < units_.size(); ++u) {
    nodes_[u].assign(units_[u].functions.size(), -1);
    for (size_t f = 0; f < units_[u].functions.size(); ++f) {
      const unit_facts::function& fn = units_[u].functions[f];
      // A function the unit does not emit keeps -1 and is resolved lazily by node().
      if (!fn.kept) continue;
      const int32_t id = graph_.add_defined(fn.name, fn.signature, fn.file, fn.line);
      nodes_[u][f] = id;
      defined_usrs_.insert(fn.usr);
      if (!fn.external) continue;
      const auto [at, added] = defined_.emplace(fn.usr, id);
      // The same id coming back is not a second definition; only a different node marks the USR
      // ambiguous.
      if (!added && at->second != id) at->second = -2;
    }
  }
}

// A function the unit does not emit is the program's one definition of its
// name, or a function without definition (the join of namesakes after all
// units keeps two definitions two).
int32_t program_join::node(size_t unit, int32_t function) {
  // A reference, so the resolved id is cached for later calls on the same function.
  int32_t& id = nodes_[unit][function];
  if (id >= 0) return id;
  const unit_facts::function& fn = units_[unit].functions[function];
  const auto at = fn.external ? defined_.find(fn.usr) : defined_.end();
  // Only an external function with exactly one program definition is merged with it; a static one,
  // an unknown one or an ambiguous one (-2) gets an undefined node.
  id = at != defined_.end() && at->second >= 0 ? at->second : graph_.add_undefined(fn.name);
  // The mark is only for nodes without a definition, so it cannot land on a function the program
  // defines.
  if (fn.program_declared && !graph_.defined(id)) graph_.mark(id, call_graph::PROGRAM_DECLARED);
  return id;
}

void program_join::direct_calls() {
  for (size_t u = 0; u < units_.size(); ++u) {
    const unit_facts& unit = units_[u];
    for (const unit_facts::call& c : unit.calls) {
      // Calls outside any function, or from functions this unit does not emit, draw nothing.
      if (c.caller < 0 || !unit.functions[c.caller].kept) continue;
      const int32_t a = node(u, c.caller), b = node(u, c.callee);
      // The edge is added once per pair, but every call site is recorded, so two calls from a to b
      // give one edge and two sites.
      if (direct_.insert({a, b}).second) graph_.add_edge(a, b);
      // A negative file index means the call has no place to record.
      if (c.file >= 0) graph_.add_site(a, b, unit.files[c.file], c.line);
    }
  }
}

int32_t program_join::slot(const std::string& name) {
  // A new name receives the next index, which is the current size of slot_names_.
  const auto [at, added] = slots_.emplace(name, static_cast<int32_t>(slot_names_.size()));
  if (added) {
    slot_names_.push_back(name);
    flows_to_.emplace_back();
    holds_.emplace_back();
  }
  return at->second;
}

void program_join::addresses() {
  for (size_t u = 0; u < units_.size(); ++u) {
    const unit_facts& unit = units_[u];
    for (const unit_facts::address& a : unit.addresses) {
      // Facts inside functions the unit does not emit are dropped, as with calls.
      if (!emitted(unit, a.owner)) continue;
      const int32_t id = node(u, a.function);
      graph_.mark(id, call_graph::ADDRESS_TAKEN);
      // Every taken address feeds the by-type fallback, even when no slot receives it; each node
      // appears once per type.
      std::vector<int32_t>& typed = by_type_[unit.functions[a.function].type];
      if (std::find(typed.begin(), typed.end(), id) == typed.end()) typed.push_back(id);
      if (a.slot.empty()) continue;
      const int32_t s = slot(a.slot);
      // Duplicates are allowed here; propagate() sorts and dedupes before merging.
      holds_[s].push_back(id);
    }
    for (const unit_facts::flow& f : unit.flows) {
      if (!emitted(unit, f.owner)) continue;
      const int32_t from = slot(f.from), to = slot(f.to);  // either may grow the table
      flows_to_[from].push_back(to);
    }
  }
  // Must run before the outside marks below, so that a function which reaches an outside slot only
  // by flow is still marked.
  propagate();
  // Handed to a function the program does not define, or kept in a field
  // of the system's structs: called from outside.
  std::set<int32_t> outside;
  for (const unit_facts& unit : units_) {
    for (const std::string& s : unit.outside_slots) {
      if (const auto at = slots_.find(s); at != slots_.end()) outside.insert(at->second);
    }
  }
  // A slot named "P:" followed by a USR and "#" belongs to a function's parameter; for "P:abc#1"
  // the USR is "abc". Without a '#', rfind gives npos and the rest of the name is taken. A
  // parameter of a function the program does not define receives its functions from outside, as
  // qsort's comparator does.
  for (size_t s = 0; s < slot_names_.size(); ++s) {
    const std::string& name = slot_names_[s];
    if (name.compare(0, 2, "P:") != 0) continue;
    if (defined_usrs_.count(name.substr(2, name.rfind('#') - 2)) == 0) outside.insert(s);
  }
  for (const int32_t s : outside) {
    // Runs after propagation, so it marks every function the slot may hold.
    for (const int32_t id : holds_[s]) graph_.mark(id, call_graph::CALLED_FROM_OUTSIDE);
  }
}

// What each slot may hold, to a fixed point: each slot's functions flow to
// the slots its value is copied into.
void program_join::propagate() {
  // set_union below needs each holds_ list sorted and unique.
  for (std::vector<int32_t>& h : holds_) {
    std::sort(h.begin(), h.end());
    h.erase(std::unique(h.begin(), h.end()), h.end());
  }
  std::vector<int32_t> work;
  // Every slot starts on the work list; queued stops a slot from being pushed twice.
  std::vector<uint8_t> queued(slot_names_.size(), 1);
  // Pushed in reverse, so slot 0 is popped first.
  for (size_t s = slot_names_.size(); s-- > 0;) work.push_back(static_cast<int32_t>(s));
  std::vector<int32_t> merged;
  while (!work.empty()) {
    const int32_t s = work.back();
    work.pop_back();
    queued[s] = 0;
    // A slot holding nothing has nothing to pass on.
    if (holds_[s].empty()) continue;
    for (const int32_t t : flows_to_[s]) {
      merged.clear();
      std::set_union(holds_[t].begin(), holds_[t].end(), holds_[s].begin(), holds_[s].end(),
                     std::back_inserter(merged));
      // The union contains holds_[t], so equal sizes mean t gained nothing, and nothing downstream
      // has to change.
      if (merged.size() == holds_[t].size()) continue;
      holds_[t].swap(merged);
      // Sets only grow and are bounded by the node count, so the loop ends; for example, with a
      // holding {f}, a to b and b to c, f reaches b and then c, and the next pass adds nothing.
      if (!queued[t]) {
        queued[t] = 1;
        work.push_back(t);
      }
    }
  }
}

// Each call through a pointer reaches what its slot may hold; a slot that
// holds nothing known falls back to every address-taken function of the
// pointer's type.
program_join::site_counts program_join::pointer_calls(bool draw) {
  site_counts counts;
  // Pointer call sites per caller node; only used when draw is false.
  std::unordered_map<int32_t, int32_t> sites;
  for (size_t u = 0; u < units_.size(); ++u) {
    const unit_facts& unit = units_[u];
    for (const unit_facts::site& site : unit.sites) {
      if (site.caller < 0 || !unit.functions[site.caller].kept) continue;
      const int32_t caller = node(u, site.caller);
      // Counted before the draw test, so both modes see every site of a kept caller.
      ++sites[caller];
      if (!draw) continue;
      const auto at = site.slot.empty() ? slots_.end() : slots_.find(site.slot);
      const std::vector<int32_t>* targets =
          at != slots_.end() && !holds_[at->second].empty() ? &holds_[at->second] : nullptr;
      if (targets == nullptr) {
        const auto typed = by_type_.find(site.type);
        // Counted even when no function of that type had its address taken, in which case the site
        // records 0 targets.
        ++counts.by_type;
        targets = typed != by_type_.end() ? &typed->second : nullptr;
      }
      counts.targets.push_back(targets != nullptr ? targets->size() : 0);
      if (targets == nullptr) continue;
      for (const int32_t callee : *targets) {
        // A callee already reached directly gets no pointer site and no pointer edge.
        if (direct_.count({caller, callee}) != 0) continue;
        if (site.file >= 0) graph_.add_site(caller, callee, unit.files[site.file], site.line);
        if (graph_.pointer_edge(caller, callee)) continue;  // the first site names it
        graph_.add_edge(caller, callee);
        // The label of the first site to reach the pair names the edge, for example "struct
        // ops.read" or a pointer type.
        graph_.set_through(caller, callee, site.label);
      }
    }
  }
  // Without the pointer edges, the count of such calls says what is missing.
  if (!draw) {
    for (const auto& [caller, count] : sites) graph_.set_indirect_calls(caller, count);
  }
  return counts;
}

// Takes the counts by value, because it sorts the list.
void tell_sites(program_join::site_counts counts) {
  std::vector<size_t>& t = counts.targets;
  // No pointer sites: nothing to report, which also avoids dividing by zero and reading t.back().
  if (t.empty()) return;
  size_t sum = 0;
  for (const size_t n : t) sum += n;
  std::sort(t.begin(), t.end());
  std::fprintf(stderr,
               "%s: %zu calls through pointers, %zu of them by the pointer's type alone; "
               "functions each may reach: mean %.1f, median %zu, most %zu\n",
               kProgram, t.size(), counts.by_type, static_cast<double>(sum) / t.size(),
               t[t.size() / 2], t.back());
}

// Units clang could not get through are told in one note; -v tells all.
bool tell_units(const source_plan& plan, const std::vector<unit_facts>& facts, bool verbose) {
  size_t failed = 0, errors = 0, usable = 0;
  const unit_facts* first = nullptr;
  const compile_unit* first_unit = nullptr;
  for (size_t k = 0; k < facts.size(); ++k) {
    const unit_facts& f = facts[k];
    // Verbose mode prints every diagnostic of every unit, including units without errors.
    for (size_t d = 0; verbose && d < f.diagnostics.size(); ++d)
      std::fprintf(stderr, "%s: %s: %s\n", kProgram, plan.units[k].shown.c_str(),
                   f.diagnostics[d].c_str());
    // A unit is usable when it parsed and kept at least one function; a unit with errors can still
    // be usable.
    if (f.parsed && std::any_of(f.functions.begin(), f.functions.end(),
                                [](const unit_facts::function& fn) { return fn.kept; }))
      ++usable;
    if (f.errors == 0) continue;
    ++failed;
    errors += static_cast<size_t>(f.errors);
    if (first == nullptr) {
      first = &f;
      // Only the first failing unit's message is shown, to keep the note to one line.
      first_unit = &plan.units[k];
    }
  }
  // An error is reported only when nothing at all is usable; otherwise failures become a single
  // note and the run goes on.
  if (usable == 0 && first != nullptr) {
    std::fprintf(stderr, "%s: no unit of the build could be parsed: %s: %s\n", kProgram,
                 first_unit->shown.c_str(), first->first_error.c_str());
    return false;
  }
  // Nothing failed, yet no unit defines a function, for example all files are empty.
  if (usable == 0) {
    std::fprintf(stderr, "%s: the build's %zu unit%s define no function\n", kProgram, facts.size(),
                 facts.size() == 1 ? "" : "s");
    return false;
  }
  if (failed == 0) return true;
  std::fprintf(stderr,
               "%s: note: %zu unit%s of %zu had errors (%zu in all), the first in %s: %s; "
               "the graph lacks what clang could not read%s\n",
               kProgram, failed, failed == 1 ? "" : "s", facts.size(), errors,
               first_unit->shown.c_str(), first->first_error.c_str(),
               verbose ? "" : "; -v shows every diagnostic");
  return true;
}

// --program: the units the binary links, alone. false after a message.
bool keep_linked(const std::string& program, source_plan& plan, std::vector<unit_facts>& facts) {
  // A binary that cannot be read ends the run with its reader's message.
  linked_program linked;
  if (std::string error; !read_linked_program(program, linked, error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return false;
  }
  size_t kept = 0;
  for (size_t k = 0; k < facts.size(); ++k) {
    // plan.units and facts are compacted together in place, keeping their order, so index k still
    // pairs a unit with its facts.
    if (!unit_linked(linked, plan.units[k].file, plan.units[k].shown, facts[k])) continue;
    if (kept != k) {
      plan.units[kept] = std::move(plan.units[k]);
      facts[kept] = std::move(facts[k]);
    }
    ++kept;
  }
  const std::string name = printable(program);
  if (kept == 0) {
    std::fprintf(stderr, "%s: %s links none of the build's %zu units\n", kProgram, name.c_str(),
                 facts.size());
    return false;
  }
  if (kept < facts.size())
    std::fprintf(stderr,
                 "%s: note: %s links %zu of the build's %zu units; the others are left out\n",
                 kProgram, name.c_str(), kept, facts.size());
  // Drops the moved-from tail.
  plan.units.resize(kept);
  facts.resize(kept);
  return true;
}

// Several units that define main: several programs, which one graph would
// mix up.
void tell_programs(const source_plan& plan, const std::vector<unit_facts>& facts) {
  std::vector<std::string> mains;
  for (size_t k = 0; k < facts.size(); ++k) {
    for (const unit_facts::function& fn : facts[k].functions) {
      // Only kept external definitions named main are counted, so a static main is not one.
      if (fn.kept && fn.external && fn.name == "main") mains.push_back(plan.units[k].shown);
    }
  }
  if (mains.size() < 2) return;
  std::string list;
  // At most four names are listed: three mains read "a, b and c", and six read "a, b, c, d and 2
  // more".
  for (size_t k = 0; k < mains.size() && k < 4; ++k)
    list += (k == 0 ? "" : k + 1 == mains.size() ? " and " : ", ") + printable(mains[k]);
  if (mains.size() > 4) list += " and " + std::to_string(mains.size() - 4) + " more";
  std::fprintf(stderr,
               "%s: note: the build makes several programs: main is defined in %s; "
               "--program=PROGRAM keeps the units one of them links\n",
               kProgram, list.c_str());
}

}  // namespace

int read_units(source_plan plan, const front_end_settings& settings, call_graph& graph) {
  std::vector<unit_facts> facts(plan.units.size());
  // Units the index cannot load go to changed, and which keeps their positions in plan.
  unit_index index(settings.index, plan, settings.index_chosen);
  source_plan changed;
  changed.top = plan.top;
  std::vector<size_t> which;
  std::string why;
  for (size_t k = 0; k < plan.units.size(); ++k) {
    if (index.load(k, facts[k], why)) continue;
    which.push_back(k);
    changed.units.push_back(plan.units[k]);
    // The reason is printed only when verbose and an index is in use.
    if (settings.verbose && !settings.index.empty())
      std::fprintf(stderr, "%s: parsing %s: %s\n", kProgram, plan.units[k].shown.c_str(),
                   why.c_str());
  }
  if (!which.empty()) {
    // libclang is loaded only when some unit must be parsed, so a run served fully by the index
    // does not need it.
    if (std::string error; !load_libclang(error)) {
      std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
      return 1;
    }
    index.forget_files();
    timespec started{};
    // The time parsing started is passed to each store.
    clock_gettime(CLOCK_REALTIME_COARSE, &started);
    std::vector<unit_facts> parsed = parse_in_workers(changed, settings);
    for (size_t i = 0; i < which.size(); ++i) {
      // This assumes parsed[i] belongs to changed.units[i], and therefore to which[i].
      index.store(which[i], parsed[i], &started);
      facts[which[i]] = std::move(parsed[i]);
    }
  }
  for (const std::string& note : index.finish())
    std::fprintf(stderr, "%s: note: %s\n", kProgram, note.c_str());
  // Runs before the reports, so that tell_programs and tell_units see only the linked units.
  if (!settings.program.empty() && !keep_linked(settings.program, plan, facts)) return 1;
  // The warning about several mains is skipped when --program has already chosen one program.
  if (settings.program.empty()) tell_programs(plan, facts);
  if (!tell_units(plan, facts, settings.verbose)) return 1;
  // The order is required: nodes, then direct edges (which pointer_calls skips), then address
  // flow, then pointer calls.
  program_join join(facts, graph);
  join.functions();
  join.direct_calls();
  join.addresses();
  // --direct switches drawing off, so pointer calls are only counted per caller.
  const program_join::site_counts counts = join.pointer_calls(!settings.direct_only);
  if (settings.verbose) tell_sites(counts);
  return 0;
}
