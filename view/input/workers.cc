#include "view/input/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "io/whole.h"
#include "view/input/clang_unit.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their shadow memory needs the whole address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A socket, not a pipe: a worker that died makes the write fail, not the
// parent end by SIGPIPE.
bool send_all(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A worker: unit numbers in, their facts out, until the parent closes.
[[noreturn]] void work(int channel, const source_plan& plan, const front_end_settings& settings) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // the run ends, and so do its workers
  const int quiet = ::open("/dev/null", O_WRONLY);
  if (quiet >= 0) ::dup2(quiet, 2);  // what LLVM says as it fails is told as facts
  if (!kSanitized) {
    const rlim_t bytes = static_cast<rlim_t>(settings.unit_memory_mb) << 20;
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  CXIndex index = clang_createIndex(0, 0);
  // Under "/", names stay absolute.
  std::string here = plan.top.empty() ? working_directory() : plan.top;
  here = here == "/" ? "" : here + '/';
  uint32_t k;
  while (read_all(channel, &k, sizeof k) && k < plan.units.size()) {
    unit_facts facts;
    parse_unit(index, plan.units[k], here, facts);
    const std::string bytes = encode_facts(facts);
    const uint64_t size = bytes.size();
    if (!send_all(channel, &size, sizeof size) || !send_all(channel, bytes.data(), size)) break;
  }
  ::_exit(0);
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct worker {
  pid_t pid = -1;
  int channel = -1;
  long unit = -1;  // the unit it parses, -1 idle
  double started = 0;
};

class pool {
 public:
  pool(const source_plan& plan, const front_end_settings& settings, std::vector<unit_facts>& facts)
      : plan_(plan), settings_(settings), facts_(facts) {}
  void run(size_t jobs);

 private:
  bool spawn(worker& w);
  void stop(worker& w);
  void give(worker& w);
  void take(worker& w);
  void fail(worker& w, const std::string& why);

  void tell_progress(bool last);

  const source_plan& plan_;
  const front_end_settings& settings_;
  std::vector<unit_facts>& facts_;
  std::vector<worker> workers_;
  size_t next_ = 0, done_ = 0;
  // On a terminal, a parse that takes over a second says how far it is.
  const bool terminal_ = ::isatty(2) == 1;
  const double began_ = now();
  size_t told_ = SIZE_MAX;
};

void pool::tell_progress(bool last) {
  if (!terminal_ || (!last && now() - began_ < 1) || told_ == done_) return;
  if (last) {
    if (told_ != SIZE_MAX) std::fputs("\r\033[K", stderr);
    return;
  }
  told_ = done_;
  std::fprintf(stderr, "\rtanglet-view: parsing %zu/%zu units", done_, plan_.units.size());
}

bool pool::spawn(worker& w) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (pid == 0) {
    // Siblings' channels closed here, so that each sees its end when the
    // parent closes.
    for (const worker& other : workers_) {
      if (other.channel >= 0) ::close(other.channel);
    }
    ::close(ends[0]);
    work(ends[1], plan_, settings_);
  }
  ::close(ends[1]);
  w.pid = pid;
  w.channel = ends[0];
  w.unit = -1;
  return true;
}

void pool::stop(worker& w) {
  if (w.channel >= 0) ::close(w.channel);
  w.channel = -1;
  if (w.pid <= 0) return;
  ::kill(w.pid, SIGKILL);
  while (::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  w.pid = -1;
}

void pool::give(worker& w) {
  if (next_ >= plan_.units.size()) return;
  const auto k = static_cast<uint32_t>(next_++);
  w.unit = k;
  w.started = now();
  if (!send_all(w.channel, &k, sizeof k)) fail(w, "its worker could not be reached");
}

// A unit whose worker died or ran over its time: the unit says so, and a
// new worker takes the rest.
void pool::fail(worker& w, const std::string& why) {
  unit_facts& f = facts_[static_cast<size_t>(w.unit)];
  f = unit_facts();
  f.errors = 1;
  f.first_error = why;
  ++done_;
  stop(w);
  if (next_ < plan_.units.size() && spawn(w)) give(w);
}

void pool::take(worker& w) {
  uint64_t size = 0;
  std::string bytes;
  bool whole = read_all(w.channel, &size, sizeof size) && size < (1ull << 32);
  if (whole) {
    bytes.resize(size);
    whole = read_all(w.channel, bytes.data(), size);
  }
  if (!whole || !decode_facts(bytes, facts_[static_cast<size_t>(w.unit)])) {
    // Out of memory shows as an abort: LLVM cannot allocate and gives up.
    fail(w, "the front end stopped on it (a unit may use " +
                std::to_string(settings_.unit_memory_mb) + " MB at most)");
    return;
  }
  ++done_;
  // A worker that the front end crashed in holds what it could not free.
  if (!facts_[static_cast<size_t>(w.unit)].parsed) {
    stop(w);
    if (!spawn(w)) return;
  }
  w.unit = -1;
  give(w);
}

void pool::run(size_t jobs) {
  workers_.resize(jobs);
  for (worker& w : workers_) {
    if (!spawn(w)) break;
  }
  for (worker& w : workers_) {
    if (w.pid > 0) give(w);
  }
  std::vector<pollfd> polled;
  while (done_ < plan_.units.size()) {
    polled.clear();
    double deadline = 1e300;
    for (const worker& w : workers_) {
      if (w.unit < 0) continue;
      polled.push_back({w.channel, POLLIN, 0});
      deadline = std::min(deadline, w.started + settings_.unit_seconds);
    }
    if (polled.empty()) break;  // no worker could be started
    tell_progress(false);
    const double wait = std::min(std::max(0.0, deadline - now()), terminal_ ? 0.5 : 1e300);
    const int ms = wait > 3.6e6 ? 3600000 : static_cast<int>(wait * 1000) + 1;
    if (::poll(polled.data(), polled.size(), ms) < 0 && errno != EINTR) break;
    for (worker& w : workers_) {
      if (w.unit < 0) continue;
      const auto at = std::find_if(polled.begin(), polled.end(),
                                   [&](const pollfd& p) { return p.fd == w.channel; });
      if (at != polled.end() && at->revents != 0)
        take(w);
      else if (now() - w.started > settings_.unit_seconds)
        fail(w, "it took more than " + std::to_string(settings_.unit_seconds) + " s");
    }
  }
  for (worker& w : workers_) {
    if (w.pid > 0) stop(w);
  }
  tell_progress(true);
}

}  // namespace

std::vector<unit_facts> parse_in_workers(const source_plan& plan,
                                         const front_end_settings& settings) {
  std::vector<unit_facts> facts(plan.units.size());
  size_t jobs = settings.jobs > 0 ? static_cast<size_t>(settings.jobs)
                                  : std::max(1u, std::thread::hardware_concurrency());
  jobs = std::min(jobs, plan.units.size());
  if (jobs > 0) pool(plan, settings, facts).run(jobs);
  // Units no worker could take (no process could be started) say so.
  for (unit_facts& f : facts) {
    if (!f.parsed && f.errors == 0) {
      f.errors = 1;
      f.first_error = "no worker process could be started for it";
    }
  }
  return facts;
}
