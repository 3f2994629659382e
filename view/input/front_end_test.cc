// The front end on small programs made for each question: which functions
// are the program's, which calls it makes directly and which through
// pointers, and what a function's address says of it.
#include "view/input/front_end.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "view/input/libclang.h"

namespace {

// One file of a test program: its name within the temporary folder and its text.
struct source {
  const char* path;
  const char* text;
};

// One test program, with its expected edges and facts.
struct program_case {
  const char* what;
  std::vector<source> files;
  // "caller -> callee", a pointer edge with " via WHAT"; a defined function
  // is name@file when namesakes are about.
  std::set<std::string> edges;
  // "name: address" (taken), "name: outside" (called from outside),
  // "name: pointer cycle" (on a cycle only pointers close).
  std::set<std::string> facts;
};

std::string name_of(const call_graph& g, int32_t id, bool places) {
  std::string s(g.name(id));
  if (!places || !g.defined(id)) return s;
  const std::string_view file = g.file(id);
  return s + "@" + std::string(file.substr(file.rfind('/') + 1));
}

// Each test works in a fresh temporary folder and is skipped when libclang cannot be loaded.
class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why; !load_libclang(why)) GTEST_SKIP() << why;
    // Template for mkdtemp, which replaces the X's in place; it fits in dir_'s 32 bytes.
    std::snprintf(dir_, sizeof dir_, "/tmp/tanglet-front-XXXXXX");
    ASSERT_NE(mkdtemp(dir_), nullptr);
  }
  void TearDown() override {
    // dir_ stays empty if SetUp skipped before mkdtemp, and then nothing is removed.
    if (dir_[0] != '\0') remove_tree(dir_);
  }

  // 0, or read_units' status; the graph joined and finished.
  int read(const std::vector<source>& files, call_graph& g, bool direct_only = false,
           front_end_settings settings = {}) {
    // Each source is written into the folder before the plan is built from it.
    for (const source& f : files) std::ofstream(std::string(dir_) + "/" + f.path) << f.text;
    source_plan plan;
    std::string error;
    EXPECT_TRUE(plan_from_sources({dir_}, plan, error)) << error;
    // Two workers, so the tests run through the worker processes and not only one parse.
    settings.jobs = 2;
    settings.direct_only = direct_only;
    const int status = read_units(plan, settings, g);
    // read_units leaves the graph before join_declarations, so the test finishes it as the program
    // would.
    g.join_declarations();
    g.finish();
    return status;
  }
  char dir_[32] = "";
};

// Pointer edges carry " via " and the label recorded by the first site that reached them.
std::set<std::string> edges_of(const call_graph& g, bool places) {
  std::set<std::string> out;
  for (const call_edge& e : g.edges()) {
    std::string s = name_of(g, e.caller, places) + " -> " + name_of(g, e.callee, places);
    if (g.pointer_edge(e.caller, e.callee))
      s += " via " + std::string(g.through(e.caller, e.callee));
    out.insert(s);
  }
  return out;
}

// Each flag becomes one string per node, so a function can give several.
std::set<std::string> facts_of(const call_graph& g) {
  std::set<std::string> out;
  for (size_t k = 0; k < g.size(); ++k) {
    const auto id = static_cast<int32_t>(k);
    const std::string name(g.name(id));
    if (g.address_taken(id)) out.insert(name + ": address");
    if (g.called_from_outside(id)) out.insert(name + ": outside");
    if (g.pointer_cycle_only(id)) out.insert(name + ": pointer cycle");
  }
  return out;
}

// Notable expectations: constant-false arms draw no edge; a qsort comparator is outside but no
// callee, because qsort is undefined; on_other has its address taken yet never reaches fire, since
// its slot does not flow into client.cb; and a cycle closed only by a pointer marks both of its
// functions.
const program_case kCases[] = {
    {"static namesakes in two units are two functions",
     {{"a.c", "static int helper(void) { return 1; }\nint a(void) { return helper(); }\n"},
      {"b.c",
       "int a(void);\nstatic int helper(void) { return 2; }\n"
       "int main(void) { return helper() + a(); }\n"}},
     {"a@a.c -> helper@a.c", "main@b.c -> helper@b.c", "main@b.c -> a@a.c"},
     {}},
    {"a header's static inline is one function; an unused one is none",
     {{"h.h",
       "static inline int sq(int x) { return x * x; }\n"
       "static inline int unused(int x) { return -x; }\n"},
      {"a.c", "#include \"h.h\"\nint a(int x) { return sq(x); }\n"},
      {"b.c", "#include \"h.h\"\nint b(int x) { return sq(x) + 1; }\n"}},
     {"a@a.c -> sq@h.h", "b@b.c -> sq@h.h"},
     {}},
    {"calls inside macros and through (name) count; arms a constant rules out do not",
     {{"m.c",
       "void log_it(int); void dead1(void); void dead2(void); int dead3(void);\n"
       "int dead4(void); int live(void); void dead5(void); int cmp(int, int);\n"
       "#define LOG(x) log_it(x)\n#define pledge(a, b) (0)\n"
       "int f(int x) {\n  LOG(x);\n  if (0) dead1();\n  if (x && 0) dead2();\n"
       "  int y = 1 || dead3();\n  int z = 0 ? dead4() : live();\n"
       "  if (pledge(\"stdio\", 0) != 0) dead5();\n  return (cmp)(y, z);\n}\n"}},
     {"f -> log_it", "f -> live", "f -> cmp"},
     {}},
    {"operators read inside macros; comparisons a type's range decides",
     {{"r.c",
       "#include <stdint.h>\nvoid warn(void); void *nomem(void); void *get(long);\n"
       "#define BINARY 0\n#define translate_eol 0\n"
       "void *g(int *t, long s) {\n  if (*t == BINARY && translate_eol) warn();\n"
       "  if (SIZE_MAX < s) return nomem();\n  return s <= SIZE_MAX ? get(s) : nomem();\n}\n"}},
     {"g -> get"},
     {}},
    {"a K&R definition with a prototyped function-pointer parameter",
     {{"k.c",
       "int helper(void);\nint apply(cb, v)\n  int (*cb)(int);\n  int v;\n"
       "{\n  return cb(v) + helper();\n}\n"
       "static int twice(int x) { return 2 * x; }\n"
       "int main(void) { return apply(twice, 1); }\n"}},
     {"apply -> helper", "apply -> twice via int (*)(int)", "main -> apply"},
     {"twice: address"}},
    {"an ops struct filled by designated and by positional initializers",
     {{"o.c",
       "struct ops { int (*read)(void); void (*close)(void); };\n"
       "static int r1(void) { return 1; } static void c1(void) {}\n"
       "static int r2(void) { return 2; } static void c2(void) {}\n"
       "struct ops A = { .close = c1, .read = r1 };\nstruct ops B = { r2, c2 };\n"
       "int run(struct ops *o) { int n = o->read(); (*o->close)(); return n; }\n"}},
     {"run -> r1 via struct ops.read", "run -> r2 via struct ops.read",
      "run -> c1 via struct ops.close", "run -> c2 via struct ops.close"},
     {"r1: address", "r2: address", "c1: address", "c2: address"}},
    {"a pointer stored through a parameter reaches its call",
     {{"p.c",
       "typedef void (*cb_t)(void);\nstruct client { cb_t cb; };\n"
       "void set_cb(struct client *c, cb_t f) { c->cb = f; }\n"
       "static void on_input(void) {}\nstatic void on_other(void) {}\n"
       "void fire(struct client *c) { c->cb(); }\n"
       "cb_t keep = on_other;\n"
       "int main(void) { struct client c; set_cb(&c, on_input); fire(&c); return 0; }\n"}},
     {"fire -> on_input via struct client.cb", "main -> set_cb", "main -> fire"},
     {"on_input: address", "on_other: address"}},
    {"a qsort comparator is called from outside, and is not a callee",
     {{"q.c",
       "#include <stdlib.h>\nstatic int cmp(const void *a, const void *b) { return 0; }\n"
       "void sort(int *v, size_t n) { qsort(v, n, sizeof *v, cmp); }\n"}},
     {"sort -> qsort"},
     {"cmp: address", "cmp: outside"}},
    {"recursion only through a pointer",
     {{"r.c",
       "struct node { struct node *child; };\n"
       "void walk(struct node *n, void (*visit)(struct node *)) { if (n) visit(n); }\n"
       "static void visit_node(struct node *n) { walk(n->child, visit_node); }\n"
       "int main(void) { struct node n = {0}; walk(&n, visit_node); return 0; }\n"}},
     {"walk -> visit_node via void (*)(struct node *)", "visit_node -> walk", "main -> walk"},
     {"visit_node: address", "walk: pointer cycle", "visit_node: pointer cycle"}},
};

TEST_F(FrontEnd, ProgramsGiveTheirCalls) {
  // Cases run in one fixture, so each is given its own fresh folder by tearing down and setting up
  // again.
  for (const program_case& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    call_graph g;
    ASSERT_EQ(read(c.files, g), 0);
    // Places are shown when a case has several files or mentions namesakes, so that the two static
    // helpers stay apart.
    EXPECT_EQ(edges_of(g, c.files.size() > 1 ||
                              std::string(c.what).find("namesake") != std::string::npos),
              c.edges);
    EXPECT_EQ(facts_of(g), c.facts);
  }
}

// The ops program makes only pointer calls, so with direct_only it has no edges at all, and run
// counts its two sites: o->read and (*o->close).
TEST_F(FrontEnd, DirectCallsAlone) {
  call_graph g;
  const program_case& ops = *std::find_if(
      std::begin(kCases), std::end(kCases),
      [](const program_case& c) { return std::string(c.what).rfind("an ops struct", 0) == 0; });
  ASSERT_EQ(read(ops.files, g, true), 0);
  EXPECT_EQ(edges_of(g, false), std::set<std::string>());
  for (size_t k = 0; k < g.size(); ++k) {
    const auto id = static_cast<int32_t>(k);
    EXPECT_EQ(g.indirect_calls(id), g.name(id) == "run" ? 2 : 0) << g.name(id);
  }
}

TEST_F(FrontEnd, AUnitWithErrorsLeavesTheOthersDrawn) {
  call_graph g;
  testing::internal::CaptureStderr();
  // bad.c fails to parse but good.c is still drawn, with a single note.
  ASSERT_EQ(read({{"bad.c", "int broken( {\n"},
                  {"good.c", "void g(void); int main(void) { g(); return 0; }\n"}},
                 g),
            0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(edges_of(g, false), std::set<std::string>{"main -> g"});
  EXPECT_NE(err.find("note: 1 unit of 2 had errors"), std::string::npos) << err;
  EXPECT_NE(err.find("bad.c:1: "), std::string::npos) << err;
  call_graph none;
  testing::internal::CaptureStderr();
  // One unit, and it failed, so the run returns 1.
  EXPECT_EQ(read({{"good.c", "int broken( {\n"}}, none), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no unit of the build could be parsed"),
            std::string::npos);
  call_graph empty;
  testing::internal::CaptureStderr();
  // Neither unit defines a function and neither failed, so the run stops with the exact message
  // for that case.
  EXPECT_EQ(read({{"bad.c", ""}, {"good.c", "\n"}}, empty), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tanglet-view: the build's 2 units define no function\n");
}

// GCC's options clang does not know are dropped; #error's text, which is
// the file's, is not said.
TEST_F(FrontEnd, WhatClangRefusesAndWhatItMustNotSay) {
  const std::string a = std::string(dir_) + "/a.c", b = std::string(dir_) + "/b.c";
  std::ofstream(a) << "int main(void) { return 0; }\n";
  std::ofstream(b) << "#error the secret\n";
  source_plan plan;
  // The plan is built by hand so a.c carries GCC options clang does not know; a.c must still
  // parse, and only b.c reports an error.
  plan.units = {{a, "a.c", {"-fconserve-stack", "-mrecord-mcount", "-w"}, 1},
                {b, "b.c", {"-w"}, 2}};
  call_graph g;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_units(plan, {}, g), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tanglet-view: note: 1 unit of 2 had errors (1 in all), the first in b.c: " + b +
                ":1: #error; the graph lacks what clang could not read; -v shows every "
                "diagnostic\n");
  // Only main from a.c reaches the graph.
  EXPECT_EQ(g.size(), 1u);
}

// A unit that takes more than it may costs its own facts, not the run.
TEST_F(FrontEnd, AUnitOverItsLimitsIsLeftOut) {
  // A FIFO with no writer blocks any reader, so including it makes the unit run into its time
  // limit.
  ASSERT_EQ(mkfifo((std::string(dir_) + "/pipe.h").c_str(), 0600), 0);
  std::string nested = "1";
  // D(x) expands to x twice, so 32 levels give 2^32 copies of 1, beyond the 256 MB limit.
  for (int k = 0; k < 32; ++k) nested = "D(" + nested + ")";
  const struct {
    std::string text, why;
    bool needs_limit;
  } cases[] = {
      {"#define D(x) x x\nint v = " + nested + ";\n",
       "the front end crashed on it, or ran out of memory", true},
      {"#include \"pipe.h\"\n", "it took more than 1 s", false},
  };
  for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // The memory case is skipped under the address sanitizer, as its own comment gives; the time
    // case still runs.
    if (c.needs_limit) continue;  // no memory limit where a sanitizer maps its shadow
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    if (c.needs_limit) continue;
#endif
#endif
    call_graph g;
    front_end_settings limits;
    limits.unit_memory_mb = 256;
    limits.unit_seconds = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read({{"big.c", c.text.c_str()}, {"good.c", "int main(void) { return 0; }\n"}}, g,
                   false, limits),
              0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The unit is named by its full path here, followed by the reason its worker gave.
    EXPECT_NE(err.find("the first in " + std::string(dir_) + "/big.c: " + c.why), std::string::npos)
        << err;
    // Only good.c's main survives; the unit over its limits adds no node.
    EXPECT_EQ(g.size(), 1u);
  }
}

}  // namespace
