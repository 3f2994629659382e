// One unit through libclang: its functions, its calls, the addresses it
// takes and where they go, its calls through pointers.
#ifndef TANGLET_VIEW_INPUT_CLANG_UNIT_H_
#define TANGLET_VIEW_INPUT_CLANG_UNIT_H_

#include <string>

#include "view/input/libclang.h"
#include "view/input/sources.h"
#include "view/input/unit_facts.h"

// here: the project's top folder and a slash, under which files are named
// relative to it.
void parse_unit(CXIndex index, const compile_unit& unit, const std::string& here,
                unit_facts& facts);

#endif  // TANGLET_VIEW_INPUT_CLANG_UNIT_H_
