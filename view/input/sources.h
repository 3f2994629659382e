// What the front end parses: the C units a build compiles, each with its
// own arguments, from a compilation database or from sources as given.
// Both come with downloaded repositories: nothing here runs a program or
// hands text to a shell, and paths are held to the project.
#ifndef TANGLET_VIEW_INPUT_SOURCES_H_
#define TANGLET_VIEW_INPUT_SOURCES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct compile_unit {
  std::string file;   // absolute and normal: what the front end opens
  std::string shown;  // how the graph and messages name it: relative to the
                      // working directory when it lies under it
  // The compiler's options for the front end, the compiler and the source
  // left out: paths made absolute (threads share one working directory),
  // what writes files or loads code dropped, -w added.
  std::vector<std::string> args;
  size_t entry = 0;  // its entry in the database, from 1; 0 for a source given
};

struct source_plan {
  std::vector<compile_unit> units;  // each file once, in the build's order
  // The project's top folder, absolute: the graph names files relative to
  // it, whatever the working directory. Empty: the working directory.
  std::string top;
  // Said on standard error before the view: entries left out (index and
  // file, never their contents), a truer graph from a compilation database.
  std::vector<std::string> notes;
};

// Splits a command line as the POSIX shell does: blanks, quotes, backslashes.
std::vector<std::string> split_command(std::string_view command);
std::string working_directory();
// path made absolute against directory (or the working directory), with "."
// and ".." taken out.
std::string absolute_path(std::string_view path, std::string_view directory = {});
// The name as a message may print it: control characters as \xNN.
std::string printable(std::string_view name);
// A compiler's arguments (the compiler first, as a database holds them)
// made ready for the front end, for a unit compiled in directory (absolute):
// an allowlist. An -include or -imacros left out is told in dropped
// ("-include /dev/zero left out: not a regular file").
std::vector<std::string> front_end_arguments(const std::vector<std::string>& args,
                                             const std::string& directory,
                                             std::vector<std::string>* dropped = nullptr);

// The project's top for plan, read from databases (their paths) and
// folders of sources: the first of a database's folder, the working
// directory, a folder of sources and the folder above a database's that
// holds every unit, else the deepest folder that does.
std::string project_top(const source_plan& plan, const std::vector<std::string>& databases,
                        const std::vector<std::string>& folders);

// From a compile_commands.json: entries that cannot be trusted are left out
// with a note; false with a message that names it when no C unit remains.
bool plan_from_database(const std::string& path, source_plan& plan, std::string& error);
// From .c files and directories searched for them (hidden folders and .pc/
// left out, links only within the folder, no special files); -I for each
// folder that holds a header.
bool plan_from_sources(const std::vector<std::string>& paths, source_plan& plan,
                       std::string& error);

#endif  // TANGLET_VIEW_INPUT_SOURCES_H_
