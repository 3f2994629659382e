#include "view/input/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "view/input/front_end.h"
#include "view/input/gcc_ci.h"
#include "view/input/listing.h"
#include "view/input/sources.h"
#include "view/input/unit_index.h"
#include "view/view.h"

namespace {

constexpr char kProgram[] = "tanglet-view";

bool ends_with(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && std::string_view(s).substr(s.size() - end.size()) == end;
}

bool is_database(const std::string& path) {
  return path == "compile_commands.json" || ends_with(path, "/compile_commands.json");
}

bool is_directory(const std::string& path) {
  struct stat about;
  return ::stat(path.c_str(), &about) == 0 && S_ISDIR(about.st_mode);
}

// What the command line gives the front end to parse: databases, then
// sources; and where their index lives.
bool plan_inputs(const view_settings& s, source_plan& plan, front_end_settings& build, bool& any) {
  std::vector<std::string> databases, sources;
  if (!s.build_dir.empty()) databases.push_back(s.build_dir + "/compile_commands.json");
  for (const std::string& f : s.files) {
    if (is_database(f))
      databases.push_back(f);
    else if (ends_with(f, ".c") || is_directory(f))
      sources.push_back(f);
  }
  any = !databases.empty() || !sources.empty();
  std::string error;
  for (const std::string& db : databases) {
    if (!plan_from_database(db, plan, error)) {
      std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
      return false;
    }
  }
  if (!sources.empty() && !plan_from_sources(sources, plan, error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return false;
  }
  std::vector<std::string> folders;
  for (const std::string& f : sources) {
    if (is_directory(f)) folders.push_back(f);
  }
  plan.top = project_top(plan, databases, folders);
  // Messages name units as the graph names their files.
  const std::string under = plan.top == "/" ? "/" : plan.top + "/";
  for (compile_unit& u : plan.units) {
    if (u.file.compare(0, under.size(), under) == 0 && plan.top != "/")
      u.shown = printable(u.file.substr(under.size()));
  }
  build = s.build;
  if (!build.index_chosen) build.index = default_index_folder(databases, plan.top);
  return true;
}

// The first bytes of fd, left for the reader: of a file, or of a pipe
// through a copy that tee() makes (Linux); 0 for neither.
ssize_t peek(int fd, char* head, size_t size) {
  const ssize_t n = ::pread(fd, head, size, 0);
  if (n >= 0 || errno != ESPIPE) return n;
#ifdef __linux__
  int copy[2];
  if (::pipe(copy) != 0) return 0;
  const ssize_t teed = ::tee(fd, copy[1], size, 0);
  const ssize_t got = teed > 0 ? ::read(copy[0], head, static_cast<size_t>(teed)) : 0;
  ::close(copy[0]);
  ::close(copy[1]);
  return got;
#else
  return 0;
#endif
}

// A listing, or GCC's call graph, by its first bytes.
int read_listing_fd(int fd, const char* name, int layout, graph_builder& builder, ci_reader& ci) {
  char head[256];
  const ssize_t n = peek(fd, head, sizeof head);
  if (n > 0 && is_gcc_ci(std::string_view(head, static_cast<size_t>(n))))
    return load_gcc_ci(fd, name, ci);
  return load_listing(fd, name, layout, builder);
}

int read_listing_file(const std::string& file, int layout, graph_builder& builder, ci_reader& ci) {
  if (file == "-") return read_listing_fd(0, "standard input", layout, builder, ci);
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), std::strerror(errno));
    return 1;
  }
  const int status = read_listing_fd(fd, file.c_str(), layout, builder, ci);
  ::close(fd);
  return status;
}

// The .ci files under each --ci folder.
int read_gcc_ci_folders(const view_settings& s, ci_reader& ci) {
  std::vector<std::string> found;
  for (const std::string& dir : s.ci_dirs) {
    if (find_gcc_ci(dir, found) != 0) return 1;
  }
  for (const std::string& file : found) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) {
      std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), std::strerror(errno));
      return 1;
    }
    const int status = load_gcc_ci(fd, file.c_str(), ci);
    ::close(fd);
    if (status != 0) return status;
  }
  return 0;
}

// Functions that a build would not hold together: Debian's copies of
// patched files, and names defined twice (static namesakes, or programs
// built from one tree, such as a generator's main beside the program's).
void note_definitions(const call_graph& graph, const call_graph::definition_facts& facts) {
  // Files are few: each is looked at once, its functions counted.
  std::vector<size_t> per_file;
  for (size_t k = 0; k < graph.size(); ++k) {
    const int32_t f = graph.file_index(static_cast<int32_t>(k));
    if (f < 0) continue;
    if (per_file.size() <= static_cast<size_t>(f)) per_file.resize(f + 1, 0);
    ++per_file[f];
  }
  size_t patched = 0;
  for (size_t k = 0; k < graph.size(); ++k) {
    const auto id = static_cast<int32_t>(k);
    const int32_t f = graph.file_index(id);
    if (f < 0 || per_file[f] == 0) continue;
    const std::string_view file = graph.file(id);
    if (file.substr(0, 4) == ".pc/" || file.find("/.pc/") != std::string_view::npos)
      patched += per_file[f];
    per_file[f] = 0;  // counted
  }
  if (patched > 0)
    std::fprintf(stderr,
                 "%s: note: %zu function%s defined under .pc/, where Debian keeps copies of "
                 "patched files: leave that folder out of the listing\n",
                 kProgram, patched, patched == 1 ? " is" : "s are");
  if (facts.names_defined_twice == 0) return;
  auto place = [&](int32_t id) {
    return std::string(graph.file(id)) + ":" + std::to_string(graph.line(id));
  };
  const auto [a, b] = facts.twice;
  std::fprintf(stderr,
               "%s: note: %zu name%s defined in two places or more, such as %s (%s and %s): "
               "static namesakes, or several programs of one tree\n",
               kProgram, facts.names_defined_twice,
               facts.names_defined_twice == 1 ? " is" : "s are", std::string(graph.name(a)).c_str(),
               place(a).c_str(), place(b).c_str());
}

// Functions that the program's own files declare and call, and no unit
// defines: code the database does not name, such as sources that the build
// generates and deletes.
void note_undefined(const call_graph& g) {
  std::vector<uint8_t> called(g.size(), 0);
  for (const call_edge& e : g.edges()) called[e.callee] = 1;
  // A name defined twice is no unit's missing: the units do not say which
  // definition the linker takes. Builtins are the compiler's.
  std::unordered_set<std::string_view> defined;
  for (size_t k = 0; k < g.size(); ++k) {
    if (g.defined(static_cast<int32_t>(k))) defined.insert(g.name(static_cast<int32_t>(k)));
  }
  size_t n = 0;
  std::string some;
  for (size_t k = 0; k < g.size(); ++k) {
    const auto id = static_cast<int32_t>(k);
    if (g.defined(id) || !g.program_declared(id) || !called[k] || defined.count(g.name(id)) ||
        g.name(id).substr(0, 10) == "__builtin_")
      continue;
    if (n++ < 3) some += (n > 1 ? ", " : "") + std::string(g.name(id));
  }
  if (n > 0)
    std::fprintf(stderr,
                 "%s: note: %zu function%s declared in the program's own headers %s called but "
                 "defined in no unit of the build, such as %s: a library's, or sources the "
                 "build generates or the database does not name\n",
                 kProgram, n, n == 1 ? "" : "s", n == 1 ? "is" : "are", some.c_str());
}

}  // namespace

int load_inputs(const view_settings& settings, call_graph& graph, bool* build_read) {
  graph_builder builder(graph, settings.reversed);
  source_plan plan;
  front_end_settings build;
  bool run = false;
  if (!plan_inputs(settings, plan, build, run)) return 1;
  if (build_read != nullptr) *build_read = run;
  if (run) {
    for (const std::string& note : plan.notes)
      std::fprintf(stderr, "%s: note: %s\n", kProgram, note.c_str());
    if (read_units(plan, build, graph) != 0) return 1;
  }
  bool listed = false;
  ci_reader ci(graph);
  for (const std::string& file : settings.files) {
    if (is_database(file) || ends_with(file, ".c") || (file != "-" && is_directory(file))) continue;
    listed = true;
    if (read_listing_file(file, settings.layout, builder, ci) != 0) return 1;
  }
  if (read_gcc_ci_folders(settings, ci) != 0) return 1;
  if (!listed && !run && settings.ci_dirs.empty() &&
      read_listing_fd(0, "standard input", settings.layout, builder, ci) != 0)
    return 1;
  ci.finish();
  note_definitions(graph, graph.join_declarations());
  if (run) note_undefined(graph);
  return 0;
}
