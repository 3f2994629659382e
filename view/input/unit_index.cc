#include "view/input/unit_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "io/whole.h"
#include "view/input/varint.h"

namespace {

constexpr char kMagic[] = "tanglet-view index\n";
constexpr size_t kMagicSize = sizeof kMagic - 1;
// What an entry's layout or the meaning of its facts is; the build's own
// identity below catches the rest.
constexpr int kFormat = 2;
constexpr off_t kLargest = off_t{1} << 30;
constexpr char kDamaged[] = "its index entry was damaged";

uint64_t mixed(uint64_t x) {
  x ^= x >> 31;
  x *= 0x7fb5d329728ea185ull;
  x ^= x >> 27;
  x *= 0x81dadef4bc2dd44dull;
  return x ^ (x >> 33);
}

std::string hex(uint64_t n) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
  return text;
}

// A file's identity cheaply: when it holds, the content is taken as read.
bool same_stat(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_ino == b.st_ino && a.st_dev == b.st_dev &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Changed at or after started: what the parse read may not be what is
// there now. File times come from the coarse clock, whole seconds on some
// file systems.
bool since(const timespec& t, const timespec& started) {
  if (t.tv_nsec == 0) return t.tv_sec >= started.tv_sec;
  return t.tv_sec > started.tv_sec || (t.tv_sec == started.tv_sec && t.tv_nsec >= started.tv_nsec);
}

void stat_numbers(varint_writer& w, const struct stat& s) {
  w.number(static_cast<uint64_t>(s.st_size)), w.number(s.st_ino), w.number(s.st_dev);
  w.number(static_cast<uint64_t>(s.st_mtim.tv_sec)),
      w.number(static_cast<uint64_t>(s.st_mtim.tv_nsec));
  w.number(static_cast<uint64_t>(s.st_ctim.tv_sec)),
      w.number(static_cast<uint64_t>(s.st_ctim.tv_nsec));
}

struct stat read_stat(varint_reader& r) {
  struct stat s {};
  s.st_size = static_cast<off_t>(r.number()), s.st_ino = r.number(), s.st_dev = r.number();
  s.st_mtim.tv_sec = static_cast<time_t>(r.number()),
  s.st_mtim.tv_nsec = static_cast<long>(r.number());
  s.st_ctim.tv_sec = static_cast<time_t>(r.number()),
  s.st_ctim.tv_nsec = static_cast<long>(r.number());
  return s;
}

// The whole of a regular file, never a FIFO's wait or a device's stream;
// false too when it changed as it was read. seen: its stat.
bool read_file(const std::string& path, std::string& bytes, int flags = 0,
               struct stat* seen = nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
  if (fd < 0) return false;
  struct stat about;
  bool ok = ::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size < kLargest;
  if (ok) {
    bytes.resize(static_cast<size_t>(about.st_size));
    struct stat after;
    ok = read_all(fd, bytes.data(), bytes.size()) && ::fstat(fd, &after) == 0 &&
         same_stat(about, after);
  }
  if (seen != nullptr) *seen = about;
  ::close(fd);
  return ok;
}

// The build that writes an entry: its version, its own binary and the
// libclang it loads. Another build parses afresh rather than trust facts
// its front end may find otherwise.
std::string build_identity() {
  varint_writer w;
  w.text("tanglet-view " TANGLET_VERSION);
  w.number(kFormat);
  struct stat about {};
  for (const char* file : {"/proc/self/exe", TANGLET_LIBCLANG}) {
    if (::stat(file, &about) != 0) about = {};
    stat_numbers(w, about);
  }
  return std::move(w.out);
}

bool make_folders(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  if (errno != ENOENT) return false;
  const size_t slash = path.rfind('/');
  if (slash == 0 || slash == std::string::npos) return false;
  return make_folders(path.substr(0, slash)) &&
         (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST);
}

bool entry_name(const char* name) {
  if (std::strncmp(name, "u-", 2) != 0 || std::strlen(name) != 18) return false;
  return std::strspn(name + 2, "0123456789abcdef") == 16;
}

// tmp-PID-N of a run that is gone: what a killed run left.
bool left_by_the_dead(const char* name) {
  if (std::strncmp(name, "tmp-", 4) != 0) return false;
  char* end = nullptr;
  const long pid = std::strtol(name + 4, &end, 10);
  return pid > 0 && *end == '-' && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

uint64_t content_hash(std::string_view bytes) {
  uint64_t h = mixed(bytes.size() ^ 0x9e3779b97f4a7c15ull);
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ mixed(word)) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  return mixed(h ^ mixed(tail + 1));
}

std::string default_index_folder(const std::vector<std::string>& databases,
                                 const std::string& top) {
  if (!databases.empty()) {
    const std::string db = absolute_path(databases.front());
    return db.substr(0, std::max<size_t>(db.rfind('/'), 1)) + "/.tanglet-index";
  }
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
    cache = xdg;
  else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    cache = std::string(home) + "/.cache";
  else
    return "";
  return cache + "/tanglet-view/" + hex(content_hash(top));
}

unit_index::unit_index(std::string folder, const source_plan& plan, bool chosen)
    : folder_(std::move(folder)), plan_(plan), chosen_(chosen) {
  if (!folder_.empty()) identity_ = build_identity();
}

std::string unit_index::entry_path(size_t unit) const {
  return folder_ + "/u-" + hex(content_hash(plan_.units[unit].file));
}

unit_index::file_state& unit_index::state(const std::string& path) {
  const auto [at, added] = files_.try_emplace(path);
  if (added)
    at->second.regular =
        ::stat(path.c_str(), &at->second.about) == 0 && S_ISREG(at->second.about.st_mode);
  return at->second;
}

bool unit_index::hash(const std::string& path, file_state& s) {
  struct stat seen;
  if (!s.hashed && s.regular && read_file(path, buffer_, 0, &seen) && same_stat(seen, s.about)) {
    s.hashed = true;
    s.hash = content_hash(buffer_);
  }
  return s.hashed;
}

void unit_index::forget_files() { files_.clear(); }

std::string unit_index::shown(const std::string& path) const {
  const std::string& top = plan_.top;
  if (!top.empty() && path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
      (top == "/" || path[top.size()] == '/'))
    return printable(path.substr(top == "/" ? 1 : top.size() + 1));
  return printable(path);
}

bool unit_index::load(size_t unit, unit_facts& facts, std::string& why) {
  why = "new";
  if (folder_.empty()) return false;
  const std::string path = entry_path(unit);
  std::string bytes;
  struct stat about;
  if (!read_file(path, bytes, O_NOFOLLOW)) {
    if (::lstat(path.c_str(), &about) == 0 || errno != ENOENT) ++damaged_, why = kDamaged;
    return false;
  }
  uint64_t sum = 0;
  if (bytes.size() >= kMagicSize + sizeof sum)
    std::memcpy(&sum, bytes.data() + kMagicSize, sizeof sum);
  const std::string_view payload =
      std::string_view(bytes).substr(std::min(bytes.size(), kMagicSize + sizeof sum));
  if (bytes.compare(0, kMagicSize, kMagic) != 0 || content_hash(payload) != sum) {
    ++damaged_, why = kDamaged;
    return false;
  }
  varint_reader r{payload};
  if (r.text() != identity_) {
    ++foreign_, why = "its entry was written by another build of tanglet-view";
    return false;
  }
  const compile_unit& u = plan_.units[unit];
  const std::string top = r.text();
  if (r.text() != u.file) {  // another unit's entry, copied or swapped in
    ++damaged_, why = kDamaged;
    return false;
  }
  why = "changed arguments";
  if (top != plan_.top || r.count() != u.args.size()) return false;
  for (const std::string& a : u.args) {
    if (r.text() != a) return false;
  }
  bool restat = false;
  for (size_t n = r.count(), k = 0; k < n && r.ok; ++k) {
    const std::string dep = r.text();
    const struct stat stored = read_stat(r);
    const uint64_t stored_hash = r.number();
    file_state& s = state(dep);
    if (s.regular && same_stat(s.about, stored)) continue;
    if (r.ok && hash(dep, s) && s.hash == stored_hash) {
      restat = true;  // touched, not changed
      continue;
    }
    why = k == 0 ? "changed source" : "changed header " + shown(dep);
    if (!r.ok) ++damaged_, why = kDamaged;
    return false;
  }
  if (!r.ok || !decode_facts(r.text(), facts) || !r.ok || !r.in.empty()) {
    ++damaged_, why = kDamaged;
    facts = unit_facts();
    return false;
  }
  if (restat) store(unit, facts, nullptr);
  return true;
}

// A parse's facts, keyed by each file the unit read as it is now; nothing
// when a file changed after the parse began (started; null: no parse, the
// facts were read from the entry and the files' content checked).
void unit_index::store(size_t unit, const unit_facts& facts, const timespec* started) {
  if (folder_.empty() || !facts.parsed || writable_ == 0) return;
  const compile_unit& u = plan_.units[unit];
  varint_writer w;
  w.text(identity_), w.text(plan_.top), w.text(u.file);
  w.number(u.args.size());
  for (const std::string& a : u.args) w.text(a);
  std::unordered_set<std::string_view> seen{u.file};
  std::vector<const std::string*> deps{&u.file};
  for (const std::string& i : facts.includes) {
    if (seen.insert(i).second) deps.push_back(&i);
  }
  w.number(deps.size());
  for (const std::string* dep : deps) {
    file_state& s = state(*dep);
    if (!hash(*dep, s)) return;
    if (started != nullptr &&
        (since(s.about.st_mtim, *started) || since(s.about.st_ctim, *started)))
      return;  // edited while it was parsed: parsed again next time
    w.text(*dep);
    stat_numbers(w, s.about);
    w.number(s.hash);
  }
  w.text(encode_facts(facts));
  if (!writable()) return;
  std::string bytes(kMagic, kMagicSize);
  const uint64_t sum = content_hash(w.out);
  bytes.append(reinterpret_cast<const char*>(&sum), sizeof sum);
  bytes += w.out;
  write_entry(entry_path(unit), bytes);
}

// Written whole under a name of its own, then renamed over the entry: a
// reader sees the old entry or the new, never a part.
void unit_index::write_entry(const std::string& path, const std::string& bytes) {
  const std::string temp =
      folder_ + "/tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temp_++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return cannot_write(errno);
  const int error = write_all(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0 || error != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int why = error != 0 ? error : errno;
    ::unlink(temp.c_str());
    return cannot_write(why);
  }
  ++written_;
}

bool unit_index::writable() {
  if (writable_ < 0) {
    struct stat about;
    if (!chosen_ && ::lstat(folder_.c_str(), &about) == 0 && !S_ISDIR(about.st_mode))
      cannot_write(ENOTDIR);  // a link in a downloaded tree may lead anywhere
    else if (!make_folders(folder_))
      cannot_write(errno);
    else
      writable_ = 1;
  }
  return writable_ == 1;
}

void unit_index::cannot_write(int error) {
  writable_ = 0;
  if (write_error_.empty()) write_error_ = std::strerror(error);
}

std::vector<std::string> unit_index::finish() {
  std::vector<std::string> notes;
  const std::string where = printable(folder_);
  if (foreign_ > 0)
    notes.push_back("the index in " + where +
                    " was written by another build of tanglet-view: its units are parsed afresh");
  if (damaged_ > 0)
    notes.push_back(std::to_string(damaged_) + " entr" + (damaged_ == 1 ? "y" : "ies") +
                    " of the index in " + where + " were damaged: parsed afresh");
  if (!write_error_.empty())
    notes.push_back("cannot store the index in " + where + ": " + write_error_ +
                    "; the graph is whole, and parsed afresh next time");
  // Entries of units the build no longer has, and what killed runs left;
  // a folder that cannot be written keeps them, unused.
  std::unordered_set<std::string> kept;
  for (size_t k = 0; k < plan_.units.size(); ++k) kept.insert(entry_path(k));
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string path = folder_ + "/" + e->d_name;
      if ((entry_name(e->d_name) && kept.count(path) == 0) || left_by_the_dead(e->d_name))
        ::unlink(path.c_str());
    }
    ::closedir(dir);
  }
  return notes;
}
