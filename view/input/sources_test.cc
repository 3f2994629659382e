// tanglet-view on a build: the small project of tests/project as a
// compilation database and as a directory, and the pieces that read them.
#include "view/input/sources.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "tests/run_program.h"
#include "view/input/json.h"
#include "view/input/libclang.h"
#include "view/input/scratch_test.h"
#include "view/input/sources.h"

namespace {

// Build changes the working directory to this folder, so the graph's names below, such as
// src/main.c, are relative to it.
const std::string kProject = std::string(TANGLET_SOURCE_DIR) + "/tests/project";

TEST(Command, SplitAsTheShellDoes) {
  const std::pair<const char*, std::vector<std::string>> splits[] = {
      {"cc  -DA='x y' -DB=\"q\\\"r\" -I\\ d 'it'\\''s'",
       {"cc", "-DA=x y", "-DB=q\"r", "-I d", "it's"}},
      {"\tcc\n-c ''", {"cc", "-c", ""}},
  };
  for (const auto& [command, words] : splits) EXPECT_EQ(split_command(command), words) << command;
  // Traced: "/x/y/../b/./c//d/.." keeps x and y, ".." pops y, b is kept, "." and the empty part
  // between the two slashes are skipped, c and d are kept, and ".." pops d, giving /x/b/c.
  EXPECT_EQ(absolute_path("../b/./c//d/..", "/x/y"), "/x/b/c");
}

TEST(Command, JsonOfAnyShape) {
  const std::pair<const char*, const char*> bad[] = {
      {"[1,]", "line 1: not a JSON value"},
      {"{\"a\" 1}", "line 1: expected ':'"},
      {"[\n\"x]", "line 2: a string without its end"},
      {"[1] 2", "line 1: text after the end"},
  };
  for (const auto& [text, why] : bad) {
    json_value v;
    std::string error;
    EXPECT_FALSE(parse_json(text, v, error));
    EXPECT_EQ(error, why);
  }
  json_value v;
  std::string error;
  EXPECT_FALSE(parse_json(std::string(100000, '['), v, error));  // no stack overflow
  // One escape of a single code point, a surrogate pair, and a lone high surrogate. The pair must
  // become one UTF-8 character, and the lone half the replacement character.
  ASSERT_TRUE(parse_json("{\"s\":\"\\u00e9\\ud83d\\ude00\\ud800\"}", v, error)) << error;
  EXPECT_EQ(v.member("s")->text, "\xc3\xa9\xf0\x9f\x98\x80\xef\xbf\xbd");
}

// The calls of a JSON view, as "caller@file -> callee@file".
std::set<std::string> calls(const std::string& json) {
  json_value v;
  std::string error;
  EXPECT_TRUE(parse_json(json, v, error)) << error << json;
  // A view that is not a graph yields no calls, so the comparison below fails rather than
  // crashing.
  if (v.member("nodes") == nullptr || v.member("edges") == nullptr) return {};
  // Node names are indexed by position, since edges refer to nodes by index; a node without a
  // "file" member shows "?".
  std::vector<std::string> names;
  for (const json_value& n : v.member("nodes")->values) {
    const json_value* file = n.member("file");
    names.push_back(n.member("name")->text + "@" + (file ? file->text : "?"));
  }
  std::set<std::string> out;
  // source and target hold node indexes in their text, read with std::stoi.
  for (const json_value& e : v.member("edges")->values)
    out.insert(names[std::stoi(e.member("source")->text)] + " -> " +
               names[std::stoi(e.member("target")->text)]);
  return out;
}

class Build : public FrontEnd {
 protected:
  void SetUp() override {
    FrontEnd::SetUp();
    // A skipped base setup leaves the working directory alone.
    if (IsSkipped()) return;
    ASSERT_EQ(chdir(kProject.c_str()), 0);  // names in the graph are relative to here
  }
};

using words = std::vector<std::string>;

TEST(Arguments, OnlyWhatParsesAndReadsNothingElse) {
  // Each case gets "cc" in front, because front_end_arguments skips the first word, and "-w" at
  // the end of what is kept; units compile in /d/e. "-D -fplugin=x.so" takes the plugin option as
  // a macro value, written joined so it cannot act. "-I ../x" resolves to /d/x, and "-I-" is
  // dropped because "-" is no path. "-MT -Dt" skips -Dt as -MT's value. Denied prefixes beat kept
  // ones, so "-fplugin=" loses to "-f" and "-gen-reproducer" to "-g". "-B/evil", "-L/lib" and
  // "@args.rsp" match no kept word, so they vanish.
  const std::pair<words, words> cases[] = {
      {{"-DA", "-D", "B=1", "-UC", "-U", "E", "-D", "-fplugin=x.so"},
       {"-DA", "-DB=1", "-UC", "-UE", "-D-fplugin=x.so"}},
      {{"-Iinc", "-I", "../x", "-iquote", "q", "-isystem/s", "-idirafter", "a", "--sysroot=r",
        "--sysroot", "/r", "-isysroot", "s", "-I-"},
       {"-I/d/e/inc", "-I/d/x", "-iquote/d/e/q", "-isystem/s", "-idirafter/d/e/a",
        "--sysroot=/d/e/r", "--sysroot=/r", "-isysroot/d/e/s"}},
      {{"-std=c99", "-ansi", "-pedantic-errors", "-O2", "-g3", "-march=x", "-fno-common", "-Wall",
        "-nostdinc", "-pthread", "-target", "x86_64", "--target=arm", "-x", "c"},
       {"-std=c99", "-ansi", "-pedantic-errors", "-O2", "-g3", "-march=x", "-fno-common", "-Wall",
        "-nostdinc", "-pthread", "--target=x86_64", "--target=arm", "-xc"}},
      {{"-o", "x.o", "-omain.c", "-c", "-S", "-E", "-MD", "-MF", "dep.d", "-MT", "-Dt", "-MQ", "q",
        "-MMD", "a.c"},
       {}},
      {{"-fplugin=x.so", "-fpass-plugin=y.so", "-fmodules", "-fmodule-map-file=m",
        "-fimplicit-module-maps", "-fprebuilt-module-path=p", "-fcrash-diagnostics-dir=d",
        "-fsave-optimization-record", "-ftime-trace", "-fcallgraph-info", "-fstack-usage",
        "-fdump-tree-all", "-fprofile-generate", "-fprofile-instr-generate=p",
        "-fsanitize-ignorelist=/dev/zero", "-gen-reproducer=always"},
       {}},
      {{"-Xclang", "-load", "-Xclang", "x.so", "-Xclang", "-isystem", "-Xclang", "/usr", "-mllvm",
        "-DX", "-Xpreprocessor", "-Ix", "-Xlinker", "-fno-common"},
       {}},
      {{"-Wl,-rpath,x", "-Wa,-a=f", "-Wp,-MD,f.d", "-B/evil", "--config=x.cfg", "--config", "y.cfg",
        "@args.rsp", "-save-temps=obj", "-lm", "-L/lib", "-print-search-dirs"},
       {}},
  };
  // Taken by value so that adding "cc" and "-w" leaves the table unchanged.
  for (auto [given, kept] : cases) {
    given.insert(given.begin(), "cc");
    kept.push_back("-w");
    EXPECT_EQ(front_end_arguments(given, "/d/e"), kept) << given[1];
  }
}

TEST_F(Scratch, IncludedFilesOnlyRegularAndWithoutAPrecompiledHeader) {
  // p.h.gch sits beside p.h, and fifo.h is a FIFO; the check uses stat, so the FIFO is never
  // opened.
  file("h.h", "");
  file("p.h", "");
  file("p.h.gch", "");
  ASSERT_EQ(mkfifo("fifo.h", 0644), 0);
  // $D in an expectation stands for the scratch folder, put in by here(). "." resolves to that
  // folder itself, a directory. gone.h fails stat, and the message is strerror's text.
  const std::pair<words, std::string> cases[] = {
      {{"-include", "h.h"}, "-include$D/h.h"},
      {{"-include", "/etc/shadow"}, "-include/etc/shadow"},  // as the compiler would; never shown
      {{"-include", "/dev/zero"}, "-include /dev/zero left out: not a regular file"},
      {{"-imacrosfifo.h"}, "-imacros $D/fifo.h left out: not a regular file"},
      {{"-include", "."}, "-include $D left out: not a regular file"},
      {{"-include", "p.h"}, "-include $D/p.h left out: a precompiled header .gch beside it"},
      {{"-include", "gone.h"}, "-include $D/gone.h left out: No such file or directory"},
  };
  for (auto [given, said] : cases) {
    given.insert(given.begin(), "cc");
    words dropped;
    const words args = front_end_arguments(given, dir_, &dropped);
    // An expectation without " left out: " is the kept argument; otherwise only "-w" remains, and
    // the message goes to dropped.
    const bool kept = said.find(" left out: ") == std::string::npos;
    EXPECT_EQ(args, kept ? words({here(said), "-w"}) : words({"-w"})) << said;
    EXPECT_EQ(dropped, kept ? words{} : words{here(said)});
  }
}

// The database's folder build/ beside the sources; each case's entry first,
// then one for main.c.
class Database : public Scratch {
 protected:
  // Names with shell syntax, one shaped like an option, and one with a blank; the files are
  // regular except f.c, a FIFO.
  void SetUp() override {
    Scratch::SetUp();
    ASSERT_EQ(mkdir("build", 0755), 0);
    ASSERT_EQ(mkdir(";touch pwned;", 0755), 0);
    for (const char* c :
         {"main.c", "a.c", "x$(touch pwned).c", ";touch pwned;/b.c", "-omain.c", "my file.c"})
      file(c, "int f(void) { return 0; }\n");
    ASSERT_EQ(mkfifo("f.c", 0644), 0);
  }
  // The absolute path makes the database's folder $D/build and its parent $D, the two folders
  // units may lie under.
  bool plan(const std::string& entries, source_plan& out, std::string& error) {
    file("build/compile_commands.json", entries);
    return plan_from_database(std::string(dir_) + "/build/compile_commands.json", out, error);
  }
};

TEST_F(Database, EntriesThatCannotBeTrustedLeftOut) {
  struct {
    const char* entry;
    const char* unit;  // the unit kept, with its arguments, or nullptr
    words args;
    const char* note;
  } cases[] = {
      {R"("file": "x$(touch pwned).c", "command": "cc -c 'x$(touch pwned).c'")",
       "x$(touch pwned).c",
       {"-w"},
       ""},
      {R"("file": "my file.c", "command": "cc -I. -c 'my file.c'")",
       "my file.c",
       {"-I$D", "-w"},
       ""},
      {R"("file": "-omain.c", "arguments": ["cc", "-c", "-omain.c"])", "-omain.c", {"-w"}, ""},
      {R"("directory": "../;touch pwned;", "file": "b.c", "command": "cc -I. -c b.c")",
       ";touch pwned;/b.c",
       {"-I$D/;touch pwned;", "-w"},
       ""},
      {R"("file": "a.c", "arguments": ["cc", "-DA\u0000", ";touch pwned;#", "-c", "a.c"])",
       nullptr,
       {},
       "entry 1 (a.c): left out: a NUL character in its strings"},
      {R"("file": "../../outside.c", "command": "cc -c outside.c")",
       nullptr,
       {},
       "entry 1 (../../outside.c): left out: it lies outside its directory, the database's "
       "folder and that folder's parent"},
      {R"("file": "a.c", "command": "cc -include /dev/zero -fplugin=x.so -Xclang -load -Xclang )"
       R"(x.so @args.rsp -MD -MF dep.d -c a.c")",
       "a.c",
       {"-w"},
       "entry 1 (a.c): -include /dev/zero left out: not a regular file"},
      {R"("file": "f.c", "command": "cc -c f.c")",
       nullptr,
       {},
       "entry 1 (f.c): left out: not a regular file"},
      {R"("file": "a.c", "arguments": "cc -c a.c")",
       nullptr,
       {},
       "entry 1 (a.c): left out: \"arguments\" is not an array of strings"},
      {R"("file": "a\u001b[2J.c", "command": "cc")",
       nullptr,
       {},
       "entry 1 (a\\x1b[2J.c): left out: No such file or directory"},
      {R"("file": "x.cc", "command": "c++ -c x.cc")", nullptr, {}, ""},
      {R"("file": "main.c", "command": "cc -DTWICE -c main.c")", "main.c", {"-DTWICE", "-w"}, ""},
  };
  // The second entry has directory "." (build/) and file ../main.c, so it resolves to $D/main.c.
  // Its "cc -c x" keeps nothing but -w.
  for (const auto& c : cases) {
    source_plan p;
    std::string error;
    // The first "directory" counts: the case's own, else "..".
    ASSERT_TRUE(plan(std::string("[{") + c.entry +
                         R"(, "directory": ".."}, {"directory": ".", "file": "../main.c", )"
                         R"("command": "cc -c x"}])",
                     p, error))
        << error;
    std::vector<std::pair<std::string, words>> units, kept;
    for (const compile_unit& u : p.units) units.emplace_back(u.shown, u.args);
    if (c.unit != nullptr) {
      words args;
      for (const std::string& a : c.args) args.push_back(here(a));
      kept.emplace_back(c.unit, args);
    }
    // When the case's own unit is main.c, the later main.c entry is a duplicate and is dropped, so
    // the first entry's -DTWICE wins.
    if (c.unit == nullptr || std::string(c.unit) != "main.c") kept.push_back({"main.c", {"-w"}});
    EXPECT_EQ(units, kept) << c.entry;
    // A kept unit can still bring a note (the -include case, without "left out:"); x.cc is skipped
    // with no note at all.
    EXPECT_EQ(p.notes, *c.note ? words{c.note} : words{}) << c.entry;
  }
}

TEST_F(Database, AnErrorOnlyWhenNoUnitRemains) {
  const std::pair<const char*, const char*> cases[] = {
      {R"([{"directory": "..", "file": "f.c", "command": "cc"}])",
       "no C unit to parse: entry 1 (f.c): left out: not a regular file"},
      {R"([{"directory": "..", "file": "x.cc", "command": "c++"}, {"file": "a.c"}])",
       "no C unit to parse: entry 2 (a.c): left out: not an object with a \"directory\" and a "
       "\"file\" string"},
      {R"({"directory": ".."})", "not a compilation database (an array of entries)"},
  };
  // The error takes the first note of the failed read, then the notes are cut back, so none of
  // this read's notes remain. In case 2, x.cc is skipped silently, and entry 2's note is the one
  // used.
  for (const auto& [entries, why] : cases) {
    source_plan p;
    std::string error;
    EXPECT_FALSE(plan(entries, p, error));
    EXPECT_EQ(error, here("$D/build/compile_commands.json: ") + why);
    EXPECT_TRUE(p.notes.empty());
  }
  // read_database opens with O_NONBLOCK, so a FIFO without a writer does not block the open, and
  // fstat then refuses it.
  ASSERT_EQ(mkfifo("build/fifo.json", 0644), 0);  // would never end
  source_plan p;
  std::string error;
  EXPECT_FALSE(plan_from_database("build/fifo.json", p, error));
  // The path is printed as given, relative here.
  EXPECT_EQ(error, "build/fifo.json: not a regular file");
}

// .pc and .git start with '.', so they are never walked. tree/inc.h makes "." a header folder,
// written absolute as -I$D/tree; sub/ holds no header and gets no -I.
TEST_F(Scratch, WalkedFolderKeepsOddNamesAndRefusesLinksOutAndSpecialFiles) {
  ASSERT_EQ(mkdir("tree", 0755), 0);
  ASSERT_EQ(mkdir("tree/sub", 0755), 0);
  ASSERT_EQ(mkdir("tree/.pc", 0755), 0);
  ASSERT_EQ(mkdir("tree/.git", 0755), 0);
  for (const char* c : {"outside.c", "tree/x$(touch pwned).c", "tree/my file.c", "tree/-omain.c",
                        "tree/sub/real.c", "tree/inc.h", "tree/.pc/p.c", "tree/.git/g.c"})
    file(c, "");
  ASSERT_EQ(mkfifo("tree/f.c", 0644), 0);
  // in.c links within the walked folder and is kept; out.c links to $D/outside.c, outside it, and
  // is refused.
  ASSERT_EQ(symlink("sub/real.c", "tree/in.c"), 0);
  ASSERT_EQ(symlink(here("$D/outside.c").c_str(), "tree/out.c"), 0);
  ASSERT_EQ(chdir("tree"), 0);
  source_plan p;
  std::string error;
  ASSERT_TRUE(plan_from_sources({"."}, p, error)) << error;
  std::vector<std::string> shown;
  for (const compile_unit& u : p.units) {
    shown.push_back(u.shown);
    EXPECT_EQ(u.args, words({here("-I$D/tree"), "-w"})) << u.shown;
  }
  // Names are sorted byte-wise per folder, so "-omain.c" comes before "in.c", and sub/ is walked
  // at its place in the order.
  EXPECT_EQ(shown, words({"-omain.c", "in.c", "my file.c", "sub/real.c", "x$(touch pwned).c"}));
  // The third note is the one about having no compilation database.
  ASSERT_EQ(p.notes.size(), 3u);
  EXPECT_EQ(p.notes[0], "f.c: left out: not a regular file");
  EXPECT_EQ(p.notes[1], here("out.c: left out: a symbolic link to outside $D/tree"));
}

// Nothing of a hostile database runs, whatever the front end makes of it.
TEST_F(Database, ProgramRunsNothingItReads) {
  file("main.c", "int main(void) { return 0; }\n");
  file("build/compile_commands.json",
       R"([{"directory": "..", "file": "x$(touch pwned).c", "command": "cc -c x$(touch pwned).c"},
           {"directory": "../;touch pwned;", "file": "b.c", "command": "cc ;touch pwned; -c b.c"},
           {"directory": "..", "file": "a.c", "arguments": ["cc", "-DA\u0000", ";touch pwned;#"]},
           {"directory": "..", "file": "main.c", "arguments": ["cc", "-omain.c", "main.c"]}])");
  // The entries hold shell syntax in files, directories and commands; none may create a pwned file
  // in any folder a shell would have run in.
  view({"-p", "build", "-T", "json"});
  for (const char* where : {"pwned", "build/pwned", ";touch pwned;/pwned"})
    EXPECT_NE(access(where, F_OK), 0) << where;
  // An entry passing -omain.c would have a compiler overwrite main.c; its text must be unchanged.
  EXPECT_EQ(read_file("main.c"), "int main(void) { return 0; }\n");
}

// helper is defined in both src/main.c and src/util.c, so each run reports it once.
const char kTwice[] =
    "tanglet-view: note: 1 name is defined in two places or more, such as helper "
    "(src/main.c:6 and src/util.c:3): static namesakes, or several programs of one tree\n";

// The graph with USE_FAST in effect; main reaches fast_path.
const std::set<std::string> kFast = {
    "main@src/main.c -> fast_path@src/util.c",       "main@src/main.c -> log_message@src/util.c",
    "main@src/main.c -> helper@src/main.c",          "main@src/main.c -> clamp@include/util.h",
    "main@src/main.c -> parse@src/util.c",           "parse@src/util.c -> helper@src/util.c",
    "fast_path@src/util.c -> log_message@src/util.c"};

TEST_F(Build, CompilationDatabaseGivesTheHandMadeGraphInAnyNumberOfParts) {
  // One entry relative, one absolute and with a command line.
  file("compile_commands.json",
       "[{\"directory\": \"" + kProject +
           "\", \"file\": \"src/main.c\", \"arguments\": [\"cc\", \"-DUSE_FAST\", \"-Iinclude\", "
           "\"-c\", \"src/main.c\"]},\n {\"directory\": \"" +
           kProject + "/src\", \"file\": \"" + kProject +
           "/src/util.c\", \"command\": \"cc -DUSE_FAST=0 -I ../include -c util.c\"},"
           "{\"directory\": \"/\", \"file\": \"x.cc\", \"command\": \"c++ -c x.cc\"}]");
  // Any number of parallel jobs must give the same calls and the same notes.
  for (const char* jobs : {"-j1", "-j2", "-j8"}) {
    const program_run r = view({"-p", dir_, "-T", "json", jobs});
    EXPECT_EQ(r.status, 0) << jobs;
    EXPECT_EQ(r.err, kTwice);  // each unit parsed with its own -D
    EXPECT_EQ(calls(r.out), kFast) << jobs;
  }
}

// One of two namesakes named by its file's end, and its line.
TEST_F(Build, NamesakesNamedByFileAndLine) {
  const struct {
    std::vector<std::string> args;
    const char* out;
    const char* err;  // its last line
  } cases[] = {
      {{"-F", "helper@util.c"}, "src/util.c:3: helper 0\n", ""},
      {{"-F", "helper@src/main.c:6"}, "src/main.c:6: helper 0\n", ""},
      {{"-F", "helper@main.c:7"},
       "",
       "tanglet-view: no function 'helper@main.c:7' in the build; helper is defined at "
       "src/main.c:6, src/util.c:3"},
      {{"-F", "helper@ain.c"}, "", "tanglet-view: no function 'helper@ain.c' in the build; "},
      {{"-F", "main", "-d", "1", "-x", "helper@main.c", "-x", "c.*"},
       "src/main.c:8: main 0\nsrc/util.c:5: parse +1\nsrc/util.c:7: log_message +1\n"
       "src/util.c:11: slow_path +1\n",
       ""},
      {{"-F", "main", "-d", "2", "--to", "helper@util.c"},
       "src/main.c:8: main 0\nsrc/util.c:5: parse +1\nsrc/util.c:3: helper +2\n",
       ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--no-index", ".", "-T", "list", "-u", "0", "-d", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const program_run r = view(args);
    EXPECT_EQ(r.out, c.out) << c.args[1];
    // Searching from size() - 2 skips the final newline to find the last line. When no earlier
    // newline exists, npos + 1 wraps to 0 and the whole text is compared; an empty expectation
    // always matches.
    const size_t last = r.err.rfind('\n', r.err.size() - 2);
    EXPECT_EQ(r.err.substr(last + 1, std::strlen(c.err)), c.err) << c.args[1];
  }
}

// Without a database there is no -DUSE_FAST, so main calls slow_path instead of fast_path.
TEST_F(Build, DirectoryWithANote) {
  const program_run r = view({"-T", "json", "."});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "tanglet-view: note: no compilation database: the sources are parsed with -I for each "
            "folder that holds a header; a compilation database (-p DIR) gives a truer graph\n" +
                std::string(kTwice));
  std::set<std::string> slow = kFast;
  slow.erase("main@src/main.c -> fast_path@src/util.c");
  slow.insert("main@src/main.c -> slow_path@src/util.c");
  EXPECT_EQ(calls(r.out), slow);
}

}  // namespace

namespace {

// The children a process started, from Linux's /proc.
std::vector<pid_t> children_of(pid_t parent) {
  // Lists only the children started by the process's main thread; a missing file reads as none.
  std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
  std::vector<pid_t> pids;
  for (pid_t p; list >> p;) pids.push_back(p);
  return pids;
}

// A run stopped by a signal ends the workers it started: one of them is
// stuck on a FIFO its unit includes.
using Signals = FrontEnd;

TEST_F(Signals, EndTheRunAndItsWorkers) {
  // No one writes to pipe.h, so the worker that parses a.c blocks opening it and stays alive until
  // it is ended.
  ASSERT_EQ(mkfifo("pipe.h", 0600), 0);
  file("a.c", "#include \"pipe.h\"\n");
  const pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    // _exit, not exit, so a failed exec does not run the test process's exit handlers in the
    // child.
    execl(TANGLET_VIEW_BIN, TANGLET_VIEW_BIN, "-j1", "a.c", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::vector<pid_t> workers;
  // Waits up to 200 × 20 ms, 4 s, for a worker to appear.
  for (int k = 0; k < 200 && workers.empty(); ++k) {
    usleep(20000);
    workers = children_of(run);
  }
  ASSERT_FALSE(workers.empty());
  ASSERT_EQ(kill(run, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(run, &status, 0), run);
  // The run must end by SIGTERM itself, not exit with a status.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  for (const pid_t w : workers) {
    bool gone = false;
    // Each worker gets 100 × 10 ms to be gone or a zombie; the third field of /proc/PID/stat is
    // the state.
    for (int k = 0; k < 100 && !gone; ++k) {
      std::ifstream stat("/proc/" + std::to_string(w) + "/stat");
      std::string pid, name, state;
      gone = !(stat >> pid >> name >> state) || state == "Z";
      if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone) << w;
    if (!gone) kill(w, SIGKILL);  // or it holds the test's output open
  }
}

// A build that makes two programs: prog, linked from a.c, util.c and a
// generated gen.c the database does not name, and tool.
class Programs : public FrontEnd {
 protected:
  void SetUp() override {
    FrontEnd::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(mkdir("inc", 0755), 0);
    ASSERT_EQ(mkdir("sys", 0755), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    file("inc/util.h", "static inline int twice(int x) { return 2 * x; }\n");
    file("sys/lib.h", "static inline int sysf(void) { return 1; }\n");
    file("inc/gen.h", "int gen_builtin(void);\n");
    file("gen.c", "int gen_builtin(void) { return 0; }\n");
    file("a.c",
         "#include \"util.h\"\n#include <lib.h>\n#include \"gen.h\"\nint util(int);\n"
         "int main(void) {\n  return util(1) + sysf() +\n         gen_builtin() + util(2);\n}\n");
    file("sub/util.c", "#include \"../inc/util.h\"\nint util(int x) { return twice(x); }\n");
    file("tool.c", "int main(void) { return 0; }\n");
    // The database names a.c, sub/util.c and tool.c but not gen.c, which prog still links.
    // -Isub/../inc must resolve to inc.
    std::string entries;
    for (const char* unit : {"a.c", "sub/util.c", "tool.c"})
      entries += std::string(entries.empty() ? "[" : ",") + R"({"directory": "$D", "file": ")" +
                 unit + R"(", "command": "cc -Isub/../inc -isystem sys -c )" + unit + "\"}";
    file("compile_commands.json", here(entries + "]"));
    run_options cc, strip;
    cc.args = {"-Iinc", "-isystem", "sys", "-o", "prog", "a.c", "sub/util.c", "gen.c"};
    // The real program is linked with the system compiler; stripped is its copy with no symbol
    // table.
    ASSERT_EQ(run_program("/usr/bin/cc", cc).status, 0);
    strip.args = {"-o", "stripped", "prog"};
    ASSERT_EQ(run_program("/usr/bin/strip", strip).status, 0);
  }
};

TEST_F(Programs, TheProgramNamedItsOwnCodeAndWhereItCalls) {
  // gen_builtin is declared in inc/gen.h and defined only in gen.c, which no entry names.
  const std::string kMissing =
      "tanglet-view: note: 1 function declared in the program's own headers is called but "
      "defined in no unit of the build, such as gen_builtin: a library's, or sources the build "
      "generates or the database does not name\n";
  // The calls to sysf and gen_builtin end at nodes with no file.
  const std::set<std::string> kProg = {"main@a.c -> util@sub/util.c", "main@a.c -> sysf@?",
                                       "main@a.c -> gen_builtin@?",
                                       "util@sub/util.c -> twice@inc/util.h"};
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err, out;
  } cases[] = {
      {{"-T", "json"},
       0,
       "tanglet-view: note: the build makes several programs: main is defined in a.c and "
       "tool.c; --program=PROGRAM keeps the units one of them links\n"
       "tanglet-view: note: 1 name is defined in two places or more, such as main (a.c:5 and "
       "tool.c:1): static namesakes, or several programs of one tree\n" +
           kMissing,
       ""},
      {{"-T", "json", "--program=prog"},
       0,
       "tanglet-view: note: prog links 2 of the build's 3 units; the others are left out\n" +
           kMissing,
       ""},
      {{"--program=prog", "-F", "util", "-u", "1", "-d", "0", "-T", "list"},
       0,
       "",
       "sub/util.c:2: util 0\na.c:6: main -1\na.c:7: main -1\n"},
      {{"--program=stripped"},
       1,
       "tanglet-view: stripped: no symbol table that names its sources (stripped?): --program "
       "needs the program as the build links it\n",
       ""},
      {{"--program=a.c"}, 1, "tanglet-view: a.c: not a little-endian ELF program\n", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-p", ".", "--no-index"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const program_run r = view(args);
    // The last argument labels the case and chooses which checks apply.
    const std::string what = c.args.back();
    EXPECT_EQ(r.status, c.status) << what;
    // The list case checks only standard output; the others check standard error, and
    // --program=prog also checks the graph.
    if (c.args.back() == "list") {
      EXPECT_EQ(r.out, c.out) << what;
      continue;
    }
    EXPECT_EQ(r.err, c.err) << what;
    if (c.args.back() == "--program=prog") {
      EXPECT_EQ(calls(r.out), kProg);
    }
  }
}

}  // namespace
