// The build read through clang's C front end (libclang): each unit parsed
// with its own arguments, in worker processes, and the units joined as the
// linker joins them. Calls through pointers are resolved to the functions
// whose address can reach them, by struct field, by flow and by type.
#ifndef TANGLET_VIEW_INPUT_FRONT_END_H_
#define TANGLET_VIEW_INPUT_FRONT_END_H_

#include <string>

#include "view/graph.h"
#include "view/input/sources.h"

struct front_end_settings {
  int jobs = 0;              // units parsed at once; 0: one per processor
  bool verbose = false;      // every diagnostic, and each unit's arguments
  bool direct_only = false;  // --direct: calls through pointers left out
  // What one unit may take: its worker's address space, and time.
  long unit_memory_mb = 4096;
  int unit_seconds = 600;
  // Where each unit's facts are kept between runs; empty: nowhere.
  // index_chosen: named by --index.
  std::string index;
  bool index_chosen = false;
  std::string program;  // --program: the units this binary links, alone
};

// Parses the plan's units into graph (before join_declarations), those
// the index holds unchanged read from it. Returns
// 0, or 1 after a message: when no unit could be parsed.
int read_units(source_plan plan, const front_end_settings& settings, call_graph& graph);

#endif  // TANGLET_VIEW_INPUT_FRONT_END_H_
