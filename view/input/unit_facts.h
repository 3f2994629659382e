// What the front end finds in one unit, before units are joined: plain
// data, so that units can be parsed apart and joined in the build's order.
#ifndef TANGLET_VIEW_INPUT_UNIT_FACTS_H_
#define TANGLET_VIEW_INPUT_UNIT_FACTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A slot is where a function's address can be kept: a variable, a struct's
// field, a function's parameter or return value. Slots are named across
// units: a field by its USR, a parameter as "P:" USR "#" index, a return
// value as "R:" USR, a variable by its USR.
struct unit_facts {
  struct function {
    std::string usr, name, signature;
    std::string file;  // where it is defined, as the graph names it; empty: not here
    int32_t line = 0;
    bool external = false;          // linked by name across units
    bool inline_only = false;       // emitted only where used (a static inline)
    bool kept = false;              // emitted by the compiler, once uses are known
    bool program_declared = false;  // declared in the program's files, not the system's
    std::string type;               // the canonical function type, "int (int)"
  };
  struct call {
    int32_t caller, callee;  // functions; caller -1: a global's initializer
    int32_t file = -1;       // where the call is: an index into files, and its line
    int32_t line = 0;
  };
  struct flow {
    int32_t owner;  // the function whose code makes it, -1 for a global
    std::string from, to;
  };
  struct address {
    int32_t owner, function;
    std::string slot;  // where the address goes; empty: nowhere known
  };
  struct site {
    int32_t caller;
    std::string slot;   // what the called pointer was read from; empty: unknown
    std::string type;   // the function type it points to, "int (int)"
    std::string label;  // what the call goes through: "struct ops.read", or the type
    int32_t file = -1;  // where the call is, as for a call
    int32_t line = 0;
  };
  std::vector<function> functions;
  std::vector<call> calls, uses;  // uses: calls and addresses, for what is kept
  std::vector<flow> flows;
  std::vector<address> addresses;
  std::vector<site> sites;
  std::vector<std::string> outside_slots;  // fields of structs the system's headers declare
  std::vector<std::string> files;          // where calls are, as the graph names them

  bool parsed = false;  // false: the front end gave no unit at all
  int errors = 0;
  std::string first_error;               // "FILE:LINE: text", quotes of the source left out
  std::vector<std::string> diagnostics;  // for -v
  std::vector<std::string> includes;     // every file it read, absolute: what decides it
};

// The facts as bytes, to cross from the process that parsed them: false
// for bytes that are not a whole encoding.
std::string encode_facts(const unit_facts& facts);
bool decode_facts(std::string_view bytes, unit_facts& facts);

#endif  // TANGLET_VIEW_INPUT_UNIT_FACTS_H_
