// What a built program links, read from its ELF symbol table: the source
// files its units were compiled from (STT_FILE symbols) and the functions
// it defines. A build tree often makes several programs (bash's helpers,
// less's lesskey); the binary says which units are the one asked about.
#ifndef TANGLET_VIEW_INPUT_LINKED_H_
#define TANGLET_VIEW_INPUT_LINKED_H_

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "view/input/unit_facts.h"

struct linked_program {
  std::unordered_set<std::string> files;      // base names, "window.c"
  std::unordered_set<std::string> functions;  // defined in the binary
};

// false with a message that names the file: not ELF, no symbol table
// (stripped), or not readable. The file is read, never run.
bool read_linked_program(const std::string& path, linked_program& out, std::string& error);

// Whether a unit of file (its path; shown: as the graph names it) with
// these facts is linked into the program: its file's base name is among the
// program's, and every external function the file defines is defined there.
bool unit_linked(const linked_program& program, std::string_view file, std::string_view shown,
                 const unit_facts& facts);

#endif  // TANGLET_VIEW_INPUT_LINKED_H_
