#include "view/input/sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "view/input/json.h"

std::vector<std::string> split_command(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      const size_t end = command.find('\'', i + 1);
      word.append(command.substr(i + 1, end - i - 1));
      i = end == std::string_view::npos ? command.size() : end;
    } else if (c == '"') {
      for (++i; i < command.size() && command[i] != '"'; ++i) {
        // Within double quotes a backslash keeps its meaning only before these.
        if (command[i] == '\\' && i + 1 < command.size() &&
            std::string_view("\\\"$`").find(command[i + 1]) != std::string_view::npos)
          ++i;
        word += command[i];
      }
    } else if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::string working_directory() {
  std::string dir(4096, '\0');
  while (::getcwd(dir.data(), dir.size()) == nullptr && errno == ERANGE) dir.resize(dir.size() * 2);
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}

namespace {

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The path as the user would write it: relative to the working directory
// when it lies under it.
std::string as_given(const std::string& absolute) {
  const std::string here = working_directory() + "/";
  if (absolute + "/" == here) return ".";
  if (absolute.compare(0, here.size(), here) == 0) return absolute.substr(here.size());
  return absolute;
}

}  // namespace

std::string printable(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      out += c;
      continue;
    }
    const char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[static_cast<unsigned char>(c) >> 4];
    out += hex[c & 0xf];
  }
  return out;
}

std::string absolute_path(std::string_view path, std::string_view directory) {
  std::string whole;
  if (path.empty() || path[0] != '/') {
    whole = directory.empty() ? working_directory() : absolute_path(directory);
    whole += '/';
  }
  whole.append(path);
  std::vector<std::string_view> parts;
  std::string_view rest = whole;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string_view part : parts) {
    out += '/';
    out.append(part);
  }
  return out.empty() ? "/" : out;
}

namespace {

// Dropped options whose value is the next word: skipped with it, so that a
// value such as "-include" after -Xclang is never read as an option.
constexpr std::string_view kDroppedWithValue =
    "-o -MF -MT -MQ -MJ -Xclang -mllvm -Xpreprocessor -Xlinker -Xassembler -Xanalyzer "
    "-Xopenmp-target -include-pch -ivfsoverlay -iprefix -iwithprefix -iwithprefixbefore "
    "-iwithsysroot -iframework -isystem-after -cxx-isystem -imultilib -aux-info -dumpbase "
    "-dumpdir -arch -working-directory -serialize-diagnostics --serialize-diagnostics "
    "-dependency-file -dependency-dot -module-dependency-dir -gcc-toolchain -resource-dir "
    "--config --param -framework -filelist -multiply_defined -B -F -L -l -T -u -z -e -A";

// Options kept with their value, which comes joined or as the next word;
// each is written joined, so that no value can stand as an option.
struct valued_option {
  const char* separate;  // the option as a word of its own
  const char* joined;    // the option with its value appended
  const char* written;   // what the value is appended to for the front end
  enum { plain, path, file } value;
};
constexpr valued_option kValued[] = {
    {"-D", "-D", "-D", valued_option::plain},
    {"-U", "-U", "-U", valued_option::plain},
    {"-I", "-I", "-I", valued_option::path},
    {"-iquote", "-iquote", "-iquote", valued_option::path},
    {"-isystem", "-isystem", "-isystem", valued_option::path},
    {"-idirafter", "-idirafter", "-idirafter", valued_option::path},
    {"-isysroot", "-isysroot", "-isysroot", valued_option::path},
    {"--sysroot", "--sysroot=", "--sysroot=", valued_option::path},
    {"-include", "-include", "-include", valued_option::file},
    {"-imacros", "-imacros", "-imacros", valued_option::file},
    {"-x", "-x", "-x", valued_option::plain},
    {"-target", "--target=", "--target=", valued_option::plain},
};

// Options of one word: kept when named or when a kept prefix starts them,
// unless a denied prefix does too: what loads code (plugins, modules),
// writes files (reports, traces, dumps, reproducers, profiles), or reads a
// file the parse has no use for, which a FIFO would hang.
constexpr std::string_view kKeptWords = "-ansi -nostdinc -pthread";
constexpr std::string_view kKeptPrefixes = "-std= -pedantic -O -g -m -f -W";
constexpr std::string_view kDeniedPrefixes =
    "-gen -gcc -mllvm -module -multi -Wl, -Wa, -Wp, -fplugin -fpass-plugin -fmodule "
    "-fimplicit-module -fprebuilt-module -fcrash-diagnostics -fsave-optimization-record "
    "-foptimization-record -ftime-trace -fcallgraph-info -fstack-usage -fdump- "
    "-fproc-stat-report -fprofile- -fcs-profile -fauto-profile -fsanitize -fxray "
    "-frewrite-map-file -frandomize-layout-seed-file -fbasic-block-sections -fthinlto-index "
    "-fembed-offload -framework -filelist";

bool starts_with(std::string_view s, std::string_view start) {
  return s.substr(0, start.size()) == start;
}

// Whether word is one of the blank-separated words of list, or starts
// with one.
bool listed(std::string_view list, std::string_view word, bool prefix = false) {
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::min(list.find(' ', at), list.size());
    const std::string_view listed = list.substr(at, end - at);
    if (prefix ? starts_with(word, listed) : word == listed) return true;
    at = end + 1;
  }
  return false;
}

bool kept_word(std::string_view a) {
  return !listed(kDeniedPrefixes, a, true) &&
         (listed(kKeptWords, a) || listed(kKeptPrefixes, a, true));
}

// Why an -include or -imacros file cannot be read safely, or "": a FIFO
// would hang the parse and a device never end; clang would take a
// precompiled header beside it instead, an AST file from anywhere.
std::string unsafe_include(const std::string& file) {
  struct stat about;
  if (::stat(file.c_str(), &about) != 0) return std::strerror(errno);
  if (!S_ISREG(about.st_mode)) return "not a regular file";
  for (const char* beside : {".pch", ".gch"}) {
    if (::lstat((file + beside).c_str(), &about) == 0)
      return std::string("a precompiled header ") + beside + " beside it";
  }
  return {};
}

}  // namespace

std::vector<std::string> front_end_arguments(const std::vector<std::string>& args,
                                             const std::string& directory,
                                             std::vector<std::string>* dropped) {
  std::vector<std::string> out;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (listed(kDroppedWithValue, a)) {
      ++i;
      continue;
    }
    const valued_option* option = nullptr;
    std::string value;
    for (const valued_option& o : kValued) {
      if (a == o.separate) {
        if (i + 1 < args.size()) value = args[++i];
      } else if (starts_with(a, o.joined) && a.size() > std::strlen(o.joined)) {
        value = a.substr(std::strlen(o.joined));
      } else {
        continue;
      }
      option = &o;
      break;
    }
    if (option == nullptr) {
      if (kept_word(a)) out.push_back(a);
      continue;  // anything else, the source among it
    }
    if (value.empty() || (option->value != valued_option::plain && value == "-")) continue;
    if (option->value != valued_option::plain) value = absolute_path(value, directory);
    if (option->value == valued_option::file) {
      const std::string why = unsafe_include(value);
      if (!why.empty()) {
        if (dropped != nullptr)
          dropped->push_back(std::string(option->separate) + " " + printable(value) +
                             " left out: " + why);
        continue;
      }
    }
    out.push_back(option->written + value);
  }
  out.push_back("-w");
  return out;
}

namespace {

// The database's text; only a regular file, since a FIFO or a device put
// in its place would never end.
bool read_database(const std::string& path, std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat about;
  if (fd < 0 || ::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    error = printable(path) + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
    if (fd >= 0) ::close(fd);
    return false;
  }
  char block[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
  const int read_errno = errno;
  ::close(fd);
  if (n < 0) error = printable(path) + ": " + std::strerror(read_errno);
  return n == 0;
}

bool holds_nul(const json_value& v) {
  if (v.text.find('\0') != std::string::npos) return true;
  for (const std::string& key : v.keys) {
    if (key.find('\0') != std::string::npos) return true;
  }
  return std::any_of(v.values.begin(), v.values.end(), holds_nul);
}

bool lies_under(const std::string& path, const std::string& dir) {
  return dir == "/" || starts_with(path, dir + "/");
}

// The folders a database's files may lie in: its own and its parent's (a
// build folder inside or beside the sources).
struct database_place {
  std::string dir, parent;
};

// The entry's words, or "" with why it is left out.
std::string entry_words(const json_value& entry, std::vector<std::string>& words) {
  if (const json_value* arguments = entry.member("arguments")) {
    if (arguments->kind != json_value::array) return "\"arguments\" is not an array of strings";
    for (const json_value& a : arguments->values) {
      if (a.kind != json_value::string) return "\"arguments\" is not an array of strings";
      words.push_back(a.text);
    }
    return {};
  }
  const json_value* command = entry.member("command");
  if (command == nullptr || command->kind != json_value::string)
    return "neither \"arguments\" nor a \"command\" string";
  words = split_command(command->text);  // split as the shell would, never run
  return {};
}

// The entry's unit; false with why it is left out, or with why empty for
// what is no C unit.
bool plan_entry(const json_value& entry, const database_place& db, compile_unit& unit,
                std::string& why) {
  const json_value* dir = entry.member("directory");
  const json_value* file = entry.member("file");
  if (dir == nullptr || file == nullptr || dir->kind != json_value::string ||
      file->kind != json_value::string) {
    why = "not an object with a \"directory\" and a \"file\" string";
    return false;
  }
  if (holds_nul(entry)) {
    why = "a NUL character in its strings";
    return false;
  }
  if (!ends_with(file->text, ".c")) return false;  // C++, assembler: not the C front end's
  std::vector<std::string> words;
  why = entry_words(entry, words);
  if (!why.empty()) return false;
  const std::string directory = absolute_path(dir->text, db.dir);
  unit.file = absolute_path(file->text, directory);
  if (!lies_under(unit.file, directory) && !lies_under(unit.file, db.parent)) {
    why = "it lies outside its directory, the database's folder and that folder's parent";
    return false;
  }
  struct stat about;
  const bool found = ::stat(unit.file.c_str(), &about) == 0;
  if (!found || !S_ISREG(about.st_mode)) {
    // A FIFO would hang the parser, a device never end.
    why = found ? "not a regular file" : std::strerror(errno);
    return false;
  }
  unit.shown = as_given(unit.file);
  std::vector<std::string> dropped;
  unit.args = front_end_arguments(words, directory, &dropped);
  why.clear();
  for (const std::string& d : dropped) why += (why.empty() ? "" : "; ") + d;
  return true;
}

}  // namespace

bool plan_from_database(const std::string& path, source_plan& plan, std::string& error) {
  std::string text;
  if (!read_database(path, text, error)) return false;
  json_value db;
  if (!parse_json(text, db, error)) {
    error = printable(path) + ": " + error;
    return false;
  }
  if (db.kind != json_value::array) {
    error = printable(path) + ": not a compilation database (an array of entries)";
    return false;
  }
  const std::string folder = absolute_path(path + "/..");
  const database_place place{folder, absolute_path(folder + "/..")};
  std::set<std::string> files;
  for (const compile_unit& u : plan.units) files.insert(u.file);
  const size_t units = plan.units.size(), notes = plan.notes.size();
  for (size_t k = 0; k < db.values.size(); ++k) {
    const json_value* file = db.values[k].member("file");
    const std::string named =
        "entry " + std::to_string(k + 1) +
        (file != nullptr && file->kind == json_value::string ? " (" + printable(file->text) + ")"
                                                             : "") +
        ": ";
    compile_unit unit;
    std::string why;
    unit.entry = k + 1;
    const bool kept = plan_entry(db.values[k], place, unit, why);
    if (!why.empty()) plan.notes.push_back(named + (kept ? "" : "left out: ") + why);
    if (kept && files.insert(unit.file).second) plan.units.push_back(std::move(unit));
  }
  if (plan.units.size() > units) return true;
  error = printable(path) + ": no C unit to parse" +
          (plan.notes.size() > notes ? ": " + plan.notes[notes] : std::string());
  plan.notes.resize(notes);
  return false;
}

namespace {

std::string real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out(real);
  std::free(real);
  return out;
}

struct source_walk {
  std::vector<std::string>& files;
  std::vector<std::string>& notes;
  std::string root;  // the walked folder's real path: links may not leave it
  std::vector<std::string> header_dirs;
  std::string error;

  // A .c file found, or why it is left out: a FIFO would hang the parser,
  // a link out of the folder would read what was not asked for.
  void source(const std::string& path, const struct stat& about) {
    std::string why;
    struct stat target;
    if (S_ISLNK(about.st_mode) && !lies_under(real_path(path), root))
      why = "a symbolic link to outside " + printable(root);
    else if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
      why = "not a regular file";
    if (why.empty())
      files.push_back(path);
    else
      notes.push_back(printable(path) + ": left out: " + why);
  }

  // Sorted, so that the same tree gives the same graph anywhere.
  bool directory(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
      error = printable(dir) + ": " + std::strerror(errno);
      return false;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
      // Hidden folders, and the patch copies of Debian's quilt, are no build's.
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    bool header = false;
    const std::string prefix = dir == "." ? "" : dir + "/";
    for (const std::string& name : names) {
      const std::string path = prefix + name;
      struct stat about;
      if (::lstat(path.c_str(), &about) != 0) continue;
      if (S_ISDIR(about.st_mode)) {
        if (!directory(path)) return false;
      } else if (ends_with(name, ".c")) {
        source(path, about);
      } else if (ends_with(name, ".h")) {
        header = true;
      }
    }
    if (header) header_dirs.push_back(dir);
    return true;
  }
};

// The folders of files given one by one count when they hold a header.
void header_folders(const std::set<std::string>& folders, std::vector<std::string>& found) {
  for (const std::string& dir : folders) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) continue;
    while (const dirent* e = ::readdir(d)) {
      if (ends_with(e->d_name, ".h")) {
        found.push_back(dir);
        break;
      }
    }
    ::closedir(d);
  }
}

}  // namespace

bool plan_from_sources(const std::vector<std::string>& paths, source_plan& plan,
                       std::string& error) {
  std::vector<std::string> found;
  const size_t notes = plan.notes.size();
  source_walk walk{found, plan.notes, {}, {}, {}};
  std::set<std::string> folders;
  for (const std::string& path : paths) {
    struct stat about;
    if (::stat(path.c_str(), &about) != 0) {
      error = printable(path) + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISDIR(about.st_mode)) {
      walk.root = real_path(path);
      if (!walk.directory(path)) {
        error = walk.error;
        return false;
      }
      continue;
    }
    walk.root = "/";  // named by the user, wherever it leads
    walk.source(path, about);
    const size_t slash = path.rfind('/');
    folders.insert(slash == std::string::npos ? "." : path.substr(0, slash));
  }
  if (found.empty()) {
    error = notes < plan.notes.size() ? plan.notes[notes]
                                      : "no C file in " + printable(paths.front()) +
                                            (paths.size() > 1 ? " and the rest" : "");
    plan.notes.resize(notes);
    return false;
  }
  header_folders(folders, walk.header_dirs);
  std::vector<std::string> includes{"cc"};
  std::set<std::string> taken;
  for (const std::string& dir : walk.header_dirs) {
    if (taken.insert(dir).second) includes.push_back("-I" + dir);
  }
  std::set<std::string> files;
  for (const compile_unit& u : plan.units) files.insert(u.file);
  for (const std::string& f : found) {
    compile_unit unit;
    unit.file = absolute_path(f);
    unit.shown = as_given(unit.file);
    unit.args = front_end_arguments(includes, working_directory());
    if (files.insert(unit.file).second) plan.units.push_back(std::move(unit));
  }
  plan.notes.push_back(
      "no compilation database: the sources are parsed with -I for each folder "
      "that holds a header; a compilation database (-p DIR) gives a truer graph");
  return true;
}

std::string project_top(const source_plan& plan, const std::vector<std::string>& databases,
                        const std::vector<std::string>& folders) {
  const auto holds_all = [&](const std::string& dir) {
    return std::all_of(plan.units.begin(), plan.units.end(),
                       [&](const compile_unit& u) { return lies_under(u.file, dir); });
  };
  // The database's folder, or where the user stands, or a folder of
  // sources named, or the folder above the database's (a build folder in
  // the tree).
  std::vector<std::string> places, above;
  for (const std::string& db : databases) {
    const std::string dir = absolute_path(db.substr(0, db.rfind('/') + 1) + ".");
    places.push_back(dir);
    above.push_back(dir.substr(0, std::max<size_t>(dir.rfind('/'), 1)));
  }
  places.push_back(working_directory());
  for (const std::string& f : folders) places.push_back(absolute_path(f));
  places.insert(places.end(), above.begin(), above.end());
  for (const std::string& dir : places) {
    if (holds_all(dir)) return dir;
  }
  // Else the deepest folder that holds them all.
  std::string top = plan.units.empty() ? "/" : plan.units.front().file;
  while (top != "/" && !holds_all(top)) top.erase(std::max<size_t>(top.rfind('/'), 1));
  return top;
}
