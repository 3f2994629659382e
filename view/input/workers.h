// The units parsed in worker processes: a unit that takes more memory or
// time than it may (a macro that expands without end, a FIFO it includes)
// or that crashes the front end costs its own facts, not the run.
#ifndef TANGLET_VIEW_INPUT_WORKERS_H_
#define TANGLET_VIEW_INPUT_WORKERS_H_

#include <vector>

#include "view/input/front_end.h"
#include "view/input/sources.h"
#include "view/input/unit_facts.h"

// The facts of each unit of plan, in its order; a unit that could not be
// parsed has parsed false and says why in first_error. libclang must be
// loaded.
std::vector<unit_facts> parse_in_workers(const source_plan& plan,
                                         const front_end_settings& settings);

#endif  // TANGLET_VIEW_INPUT_WORKERS_H_
