// What the front end found in each unit, kept on disk between runs: a unit
// parses again only when something that decides its facts changed (its
// arguments, its source, a file it included). One file per unit, written
// whole and renamed into place, so that a run killed at any moment, or two
// runs at once, leave entries that are whole or absent; each entry carries
// a checksum, the build of tanglet-view that wrote it and the unit it
// belongs to, so that a damaged, foreign or swapped entry is parsed afresh.
#ifndef TANGLET_VIEW_INPUT_UNIT_INDEX_H_
#define TANGLET_VIEW_INPUT_UNIT_INDEX_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "view/input/sources.h"
#include "view/input/unit_facts.h"

// The content hash that keys files: not for adversaries, for edits.
uint64_t content_hash(std::string_view bytes);

// Where the index lives unless --index says: beside the first compilation
// database, else in the user's cache under a name made of the project's top
// folder. Empty when there is no such place.
std::string default_index_folder(const std::vector<std::string>& databases, const std::string& top);

class unit_index {
 public:
  // folder empty: nothing is read or stored. chosen: named by the user,
  // and followed if it is a symbolic link.
  unit_index(std::string folder, const source_plan& plan, bool chosen);
  // The unit's facts as stored, when nothing that decides them changed;
  // else false, and why it parses again ("new", "changed source", ...).
  bool load(size_t unit, unit_facts& facts, std::string& why);
  // Before the parse: what was learnt of the files may change under it.
  void forget_files();
  // Keeps what a parse that began at started (CLOCK_REALTIME_COARSE) found,
  // unless a file it read changed since.
  void store(size_t unit, const unit_facts& facts, const timespec* started);
  // Drops the entries of units the plan no longer holds; the notes for
  // standard error.
  std::vector<std::string> finish();

 private:
  struct file_state {
    bool regular = false;
    struct stat about {};
    bool hashed = false;
    uint64_t hash = 0;
  };
  file_state& state(const std::string& path);
  bool hash(const std::string& path, file_state& s);
  std::string entry_path(size_t unit) const;
  std::string shown(const std::string& path) const;
  bool writable();
  void write_entry(const std::string& path, const std::string& bytes);
  void cannot_write(int error);

  std::string folder_;
  const source_plan& plan_;
  bool chosen_;
  std::string identity_;
  std::unordered_map<std::string, file_state> files_;
  std::string buffer_;
  int writable_ = -1;  // not yet known
  std::string write_error_;
  size_t damaged_ = 0, foreign_ = 0, written_ = 0;
  unsigned temp_ = 0;
};

#endif  // TANGLET_VIEW_INPUT_UNIT_INDEX_H_
