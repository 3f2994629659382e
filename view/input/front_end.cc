#include "view/input/front_end.h"

#include <cstdio>

int read_units(const source_plan&, const front_end_settings&, call_graph&) {
  std::fputs("tanglet-view: the front end is not built yet\n", stderr);
  return 1;
}
