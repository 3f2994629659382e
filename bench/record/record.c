/* The calls a program makes when it runs: linked into a build compiled
 * with -finstrument-functions, it writes each distinct (caller, callee)
 * pair of the program's functions once. Not a test; see
 * bench/runtime-record.sh.
 *
 * Where TANGLET_CALLS_DIR names a directory, each process writes to its own
 * file there, NAME.PID (NAME the program's base name), so that forked
 * children append nothing to their parent's file: a first line
 * "# exe PATH", then one line per pair, "CALLER CALLEE" in hex. CALLEE is
 * the entered function's address, CALLER the address the call returns to,
 * both as offsets from where the program is loaded (the addresses nm shows
 * for a PIE); a CALLER outside the program (a library calling back, the
 * startup code calling main) is written as "-". Each pair is written as it
 * is first seen, so a process killed by a signal loses nothing. Without
 * TANGLET_CALLS_DIR nothing is written. One thread is assumed.
 *
 *   cc -O2 -c bench/record/record.c -o record.o   (no -finstrument-functions)
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define HOOK __attribute__((no_instrument_function))
#define SLOTS (1u << 18)

static struct {
  uintptr_t caller, callee;
} seen[SLOTS];
static unsigned used;
static int enabled, fd = -1;
static dev_t file_dev; /* the file fd was opened on */
static ino_t file_ino;
static uintptr_t base, low, high; /* the program's load address and text */
static char dir[4096], name[256];

HOOK static int find_program(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size, (void)data;
  /* The first object is the program itself. */
  base = info->dlpi_addr;
  low = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* p = &info->dlpi_phdr[i];
    if (p->p_type != PT_LOAD || !(p->p_flags & PF_X)) continue;
    if (base + p->p_vaddr < low) low = base + p->p_vaddr;
    if (base + p->p_vaddr + p->p_memsz > high) high = base + p->p_vaddr + p->p_memsz;
  }
  return 1;
}

HOOK static void open_file(void) {
  char path[4400], exe[4096], head[4200];
  snprintf(path, sizeof path, "%s/%s.%ld", dir, name, (long)getpid());
  fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    enabled = 0;
    return;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    enabled = 0;
    return;
  }
  file_dev = st.st_dev, file_ino = st.st_ino;
  if (st.st_size > 0) return; /* opened again: the head is there */
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = '\0';
  const int k = snprintf(head, sizeof head, "# exe %s\n", exe);
  if (write(fd, head, (size_t)k) < 0) enabled = 0;
}

/* A program may close every descriptor it did not open (before an exec,
 * say), and the number may then be another file's: ours is checked before
 * each write, and opened again when it is gone, leaving the other alone. */
HOOK static int still_ours(void) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == file_dev && st.st_ino == file_ino;
}

/* A child has its own file; what the parent saw before the fork is in the
 * parent's. */
HOOK static void in_child(void) {
  if (fd >= 0) close(fd);
  fd = -1;
}

__attribute__((constructor, no_instrument_function)) static void start(void) {
  const char* d = getenv("TANGLET_CALLS_DIR");
  if (!d || !*d || strlen(d) >= sizeof dir) return;
  strcpy(dir, d);
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = '\0';
  const char* slash = strrchr(exe, '/');
  snprintf(name, sizeof name, "%.200s", slash ? slash + 1 : (n > 0 ? exe : "program"));
  dl_iterate_phdr(find_program, NULL);
  pthread_atfork(NULL, NULL, in_child);
  enabled = 1;
}

HOOK void __cyg_profile_func_enter(void* fn, void* site) {
  if (!enabled) return;
  const uintptr_t callee = (uintptr_t)fn - base;
  const uintptr_t at = (uintptr_t)site;
  const uintptr_t caller = at >= low && at < high ? at - base : UINTPTR_MAX;
  /* Open addressing; a full table writes every pair again, which the
   * reader folds. */
  uintptr_t h = (caller * 0x9e3779b97f4a7c15u) ^ (callee * 0xc2b2ae3d27d4eb4fu);
  h ^= h >> 29;
  for (unsigned probe = 0; probe < 64; ++probe) {
    const unsigned k = (unsigned)(h + probe) & (SLOTS - 1);
    if (seen[k].callee == callee && seen[k].caller == caller) return;
    if (seen[k].callee == 0) {
      if (used + 1 >= SLOTS / 2) break;
      seen[k].caller = caller, seen[k].callee = callee;
      ++used;
      break;
    }
  }
  if (fd >= 0 && !still_ours()) fd = -1;
  if (fd < 0) open_file();
  if (fd < 0) return;
  char line[64];
  const int n = caller == UINTPTR_MAX
                    ? snprintf(line, sizeof line, "- %lx\n", (unsigned long)callee)
                    : snprintf(line, sizeof line, "%lx %lx\n", (unsigned long)caller,
                               (unsigned long)callee);
  if (write(fd, line, (size_t)n) < 0) enabled = 0;
}

HOOK void __cyg_profile_func_exit(void* fn, void* site) { (void)fn, (void)site; }
