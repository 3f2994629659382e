// The index through the real binary: each run's graph is the one a run
// without index gives, whatever changed, broke or ran at once before it.
#include "view/input/unit_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <functional>
#include <thread>

#include "view/input/scratch_test.h"

namespace {

class Index : public FrontEnd {
 protected:
  void SetUp() override {
    FrontEnd::SetUp();
    // FrontEnd::SetUp may skip the test, and the steps below would then act on a scratch project
    // that is not there.
    if (IsSkipped()) return;
    ASSERT_EQ(mkdir("build", 0755), 0);
    file("inc.h", "#define CALL() f()\nint f(void), h(void);\n");
    file("a.c", "#include \"inc.h\"\nint f(void) { return 0; }\nint g(void) { return CALL(); }\n");
    file("b.c", "int g(void);\nint main(void) { return g(); }\n");
    file("c.c", "int g(void);\nint c(void) { return g(); }\n");
    // Only a.c and b.c start in the database, so the first run stores two entries; c.c lies on
    // disk until a case lists it.
    database({"a.c", "b.c"});
  }
  // a_flags goes into a.c's command alone, so changing it changes a.c's arguments and no other
  // unit's: database({"a.c"}, "-DX") gives the command "cc -DX -c a.c".
  void database(const std::vector<std::string>& units, const std::string& a_flags = "") {
    std::string entries;
    for (const std::string& u : units) {
      entries += std::string(entries.empty() ? "[" : ",") + R"({"directory": "$D", "file": ")" + u +
                 R"(", "command": "cc )" + (u == "a.c" ? a_flags : "") + " -c " + u + "\"}";
    }
    file("build/compile_commands.json", here(entries + "]"));
  }
  program_run graph(std::vector<std::string> more = {}) {
    // -j1 keeps one worker, which takes the units one at a time in plan order, so the -v lines
    // compared below come in a fixed order.
    std::vector<std::string> args{"-p", "build", "-T", "json", "-j1"};
    args.insert(args.end(), more.begin(), more.end());
    return view(args);
  }
  // The units a -v run parsed, and why.
  static std::vector<std::string> parsed(const std::string& err) {
    std::vector<std::string> out;
    const std::string lead = "tanglet-view: parsing ";
    // Each "tanglet-view: parsing " line yields the rest of that line, e.g. "b.c: changed source";
    // a last line without '\n' is taken whole and sets at to npos, which ends the loop.
    for (size_t at = 0; (at = err.find(lead, at)) != std::string::npos;) {
      const size_t end = err.find('\n', at);
      out.push_back(err.substr(at + lead.size(), end - at - lead.size()));
      at = end;
    }
    return out;
  }
  // The graph a run without index gives, and that this run gives it too.
  void same_as_afresh(const program_run& r, const std::string& what) {
    // The reference run comes after r, so it reads the same files; the "nodes" check keeps two
    // failed runs with equal output from passing.
    const program_run afresh = graph({"--no-index"});
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.out, afresh.out) << what;
    EXPECT_NE(r.out.find("\"nodes\""), std::string::npos) << what;
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    // Names starting with '.' are skipped, which covers "." and ".."; a missing folder gives an
    // empty list, and sorting keeps e[0] and e[1] the same entries from call to call.
    if (DIR* d = opendir("build/.tanglet-index")) {
      while (const dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') names.push_back(std::string("build/.tanglet-index/") + e->d_name);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// File times come from a clock that moves by ticks: what is written in the
// tick a parse starts counts as written under it, and is not kept.
void next_tick() { usleep(30000); }

// The cases run in order on one project, each building on the index the ones before left.
TEST_F(Index, ParsesAgainWhatChangedAlone) {
  const struct {
    const char* what;
    std::function<void()> edit;
    std::vector<std::string> parsed;
  } cases[] = {
      {"a cold index", [] {}, {"a.c: new", "b.c: new"}},
      {"nothing changed", [] {}, {}},
      {"a source touched, its content the same",
       [] { utimensat(AT_FDCWD, "a.c", nullptr, 0); },
       {}},
      {"a source edited",
       [this] { file("b.c", "int g(void);\nint main(void) { return g() + g(); }\n"); },
       {"b.c: changed source"}},
      {"a header's macro that makes a call",
       [this] { file("inc.h", "#define CALL() h()\nint f(void), h(void);\n"); },
       {"a.c: changed header inc.h"}},
      {"a new unit",
       [this] {
         // c.c joins the database, and it is the only unit without an entry.
         database({"a.c", "b.c", "c.c"});
       },
       {"c.c: new"}},
      {"a unit's arguments",
       [this] {
         // The three units stay, but a.c is now built with -DX, so only its arguments differ from
         // its entry.
         database({"a.c", "b.c", "c.c"}, "-DX");
       },
       {"a.c: changed arguments"}},
      {"a unit gone",
       [this] {
         // b.c leaves the plan; nothing parses, and finish() drops b.c's entry, leaving those of
         // a.c and c.c.
         database({"a.c", "c.c"}, "-DX");
       },
       {}},
  };
  for (const auto& c : cases) {
    c.edit();
    // The edit must fall in a tick before the parse starts, or the parse's result would count as
    // written under it and not be stored.
    next_tick();
    const program_run r = graph({"-v"});
    EXPECT_EQ(parsed(r.err), c.parsed) << c.what;
    same_as_afresh(r, c.what);
    next_tick();
    // The warm run must parse nothing and print the same bytes, so the entries r stored are used
    // as they stand.
    const program_run warm = graph({"-v"});
    EXPECT_EQ(warm.out, r.out) << c.what;  // byte for byte
    EXPECT_EQ(parsed(warm.err), std::vector<std::string>()) << c.what;
  }
  EXPECT_EQ(entries().size(), 2u);  // b.c's entry went with it
}

// Each harm hits a fresh index of a.c and b.c, and the folder is removed after each case, so the
// next one starts cold.
TEST_F(Index, DamagedEntriesAreParsedAfresh) {
  const struct {
    const char* what;
    std::function<void(const std::vector<std::string>&)> harm;
  } cases[] = {
      {"truncated", [](auto& e) { truncate(e[0].c_str(), 40); }},
      {"empty", [](auto& e) { truncate(e[0].c_str(), 0); }},
      {"garbage", [](auto& e) { std::ofstream(e[0]) << std::string(5000, '\x9c'); }},
      {"a byte flipped",
       [](auto& e) {
         // Overwrites the third byte from the end with 0x01, a change only the entry's checksum
         // can notice.
         std::fstream f(e[0], std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(-3, std::ios::end);
         f.put('\x01');
       }},
      {"swapped with another unit's",
       [](auto& e) {
         // Three renames through build/x swap the two entries, so each file holds the other unit's
         // facts.
         rename(e[0].c_str(), "build/x");
         rename(e[1].c_str(), e[0].c_str());
         rename("build/x", e[1].c_str());
       }},
      {"a FIFO", [](auto& e) { unlink(e[0].c_str()), mkfifo(e[0].c_str(), 0644); }},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(graph().status, 0);
    next_tick();
    c.harm(entries());
    const program_run r = graph({"-v"});
    const std::vector<std::string> damaged = parsed(r.err);
    // A swap harms two entries; every unit parsed must name damage as the reason.
    EXPECT_GE(damaged.size(), 1u) << c.what;
    for (const std::string& d : damaged)
      EXPECT_EQ(d.substr(3), ": its index entry was damaged") << c.what;
    EXPECT_NE(r.err.find("were damaged: parsed afresh"), std::string::npos) << c.what;
    same_as_afresh(r, c.what);
    remove_tree("build/.tanglet-index");
  }
}

TEST_F(Index, AnotherBuildsIndexIsRebuilt) {
  file("other", read_file(TANGLET_VIEW_BIN), 0755);
  run_options o;
  o.args = {"-p", "build", "-T", "json"};
  ASSERT_EQ(run_program(std::string(dir_) + "/other", o).status, 0);
  const program_run r = graph();
  EXPECT_NE(r.err.find("was written by another build of tanglet-view"), std::string::npos);
  same_as_afresh(r, "another build");
  next_tick();
  // The rebuilt entries belong to this build, so the next run prints nothing to standard error.
  EXPECT_EQ(graph().err, "");
}

TEST_F(Index, AFolderThatCannotBeWrittenGivesTheGraphAndANote) {
  ASSERT_EQ(chmod(dir_, 0755), 0);
  ASSERT_EQ(mkdir("ro", 0555), 0);
  run_options o;
  o.args = {"-p", "build", "-T", "json", "--index", std::string(dir_) + "/ro/index"};
  // Unprivileged, so the 0555 bits hold; root would write into ro anyway.
  o.unprivileged = true;
  const program_run r = run_program(TANGLET_VIEW_BIN, o);
  EXPECT_EQ(r.err, here("tanglet-view: note: cannot store the index in $D/ro/index: Permission "
                        "denied; the graph is whole, and parsed afresh next time\n"));
  same_as_afresh(r, "read-only");
}

// Two runs share one index folder at once; each must give the graph, and the run after them must
// find only whole entries and parse nothing.
TEST_F(Index, RunsAtOnceAndTheRunAfterThemAreRight) {
  program_run one, two;
  std::thread t([&] { one = graph(); });
  two = graph();
  t.join();
  same_as_afresh(one, "first");
  same_as_afresh(two, "second");
  next_tick();
  const program_run after = graph({"-v"});
  same_as_afresh(after, "after");
  EXPECT_EQ(parsed(after.err), std::vector<std::string>());
}

TEST_F(Index, ARunKilledAnywhereLeavesAnIndexTheNextRunCanTrust) {
  database({"a.c", "b.c", "c.c"});
  const int delays[] = {2, 10, 25, 50, 80, 120, 200};
  for (size_t k = 0; k < std::size(delays); ++k) {
    const int ms = delays[k];
    const pid_t run = fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
      // The killed run's graph goes to /dev/null, not into the test's output.
      freopen("/dev/null", "w", stdout);
      execl(TANGLET_VIEW_BIN, TANGLET_VIEW_BIN, "-p", "build", "-j1", "-T", "json",
            static_cast<char*>(nullptr));
      // Reached only when execl fails; _exit leaves the parent's handlers unrun in the child.
      _exit(127);
    }
    usleep(ms * 1000);
    kill(run, SIGKILL);
    waitpid(run, nullptr, 0);
    next_tick();
    same_as_afresh(graph(), "killed after " + std::to_string(ms) + " ms");
    // After k = 1, 3 and 5 the folder goes, so the runs at even k start cold and those at odd k
    // warm.
    if (k % 2 == 1) remove_tree("build/.tanglet-index");  // killed cold, or warm
  }
}

// Every pair is compared, each text with itself too: hashes must match exactly when the texts do,
// including "" against one or two NULs and texts that differ only in their last byte or a trailing
// '\n'.
TEST(ContentHash, TellsApartWhatDiffersByAByteOrALength) {
  const std::string texts[] = {
      "",         std::string(1, '\0'), std::string(2, '\0'),  "a", "b", "abcdefgh",
      "abcdefgi", "abcdefgh\n",         std::string(4096, 'x')};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) EXPECT_EQ(a == b, content_hash(a) == content_hash(b));
  }
}

}  // namespace
