/*
 * Fills the shared libclang table from a library opened at run time, once per process; later calls
 * report the first attempt's outcome, so a failed load is not retried.
 */
#define TANGLET_LIBCLANG_LOADER
#include "view/input/libclang.h"

#include <dlfcn.h>

#include <mutex>

libclang_functions libclang;

bool load_libclang(std::string& error) {
  static std::once_flag once;
  static std::string why;
  std::call_once(once, [] {
    // Where the build found it, then by its name on the loader's path.
    void* lib = ::dlopen(TANGLET_LIBCLANG, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) lib = ::dlopen("libclang-14.so.1", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* e = ::dlerror();
      why = std::string("reading a build needs libclang (Debian: apt-get install libclang1-14): ") +
            (e != nullptr ? e : "not found");
      return;
    }
// An empty why means success; only the first symbol that dlsym cannot find becomes the reason,
// though the rest are still looked up.
#define TANGLET_CLANG_LOAD(f)                                      \
  libclang.f = reinterpret_cast<decltype(&::f)>(::dlsym(lib, #f)); \
  if (libclang.f == nullptr && why.empty()) why = "libclang lacks " #f;
    TANGLET_CLANG_FUNCTIONS(TANGLET_CLANG_LOAD)
#undef TANGLET_CLANG_LOAD
  });
  error = why;
  return why.empty();
}
