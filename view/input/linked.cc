/*
 * Decides which compiled units belong to one linked program by reading that program's ELF file.
 * read_linked_program maps the file read-only, checks its magic and byte order, and hands it to
 * read_symbols, instantiated for the 32- or 64-bit layout, which collects file-symbol base names
 * and defined function names into a linked_program. unit_linked then tests a unit against those
 * two sets.
 */
#include "view/input/linked.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "view/input/sources.h"

namespace {

// The ELF file's bytes; every read is checked against its end.
struct elf_bytes {
  const unsigned char* data;
  size_t size;
  template <typename T>
  bool at(uint64_t offset, T& out) const {
    // Written as size - offset rather than offset + sizeof(T) so a huge offset taken from the file
    // cannot wrap around; with size 100 and offset 96, an 8-byte T fails since 4 < 8.
    if (offset > size || size - offset < sizeof(T)) return false;
    std::memcpy(&out, data + offset, sizeof(T));
    return true;
  }
  // A NUL-ended name inside [begin, end) of a string table.
  std::string_view name(uint64_t begin, uint64_t end, uint64_t offset) const {
    // Offsets come from the file: a name starting at or past the table's end yields empty, and
    // strnlen stops at the table's end when no NUL follows.
    if (end > size || begin > end || offset >= end - begin) return {};
    const char* p = reinterpret_cast<const char*>(data + begin + offset);
    const size_t room = static_cast<size_t>(end - begin - offset);
    return {p, strnlen(p, room)};
  }
};

template <typename Ehdr, typename Shdr, typename Sym, unsigned char (*Type)(unsigned char)>
bool read_symbols(const elf_bytes& elf, linked_program& out) {
  Ehdr header;
  // A section header size other than the struct's is a layout this reader cannot index, so the
  // whole file is refused.
  if (!elf.at(0, header) || header.e_shentsize != sizeof(Shdr)) return false;
  bool found = false;
  for (uint64_t k = 0; k < header.e_shnum; ++k) {
    Shdr symtab, strtab;
    if (!elf.at(header.e_shoff + k * sizeof(Shdr), symtab)) return false;
    if (symtab.sh_type != SHT_SYMTAB || symtab.sh_entsize != sizeof(Sym)) continue;
    // A symbol table's sh_link is the section index of its string table.
    if (!elf.at(header.e_shoff + uint64_t{symtab.sh_link} * sizeof(Shdr), strtab)) return false;
    found = true;
    const uint64_t names = strtab.sh_offset, names_end = names + strtab.sh_size;
    for (uint64_t s = 0; s < symtab.sh_size / sizeof(Sym); ++s) {
      Sym sym;
      if (!elf.at(symtab.sh_offset + s * sizeof(Sym), sym)) return false;
      const std::string_view name = elf.name(names, names_end, sym.st_name);
      if (name.empty()) continue;
      const unsigned char type = Type(sym.st_info);
      // Only the base name of a file symbol is kept: src/window.c gives window.c, and for a name
      // with no slash rfind's npos plus one wraps to 0, keeping it whole.
      if (type == STT_FILE)
        out.files.emplace(name.substr(name.rfind('/') + 1));
      else if (type == STT_FUNC && sym.st_shndx != SHN_UNDEF)
        out.functions.emplace(name);
    }
  }
  return found;
}

unsigned char type64(unsigned char info) { return ELF64_ST_TYPE(info); }
unsigned char type32(unsigned char info) { return ELF32_ST_TYPE(info); }

}  // namespace

bool read_linked_program(const std::string& path, linked_program& out, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat about;
  // O_NONBLOCK keeps open from waiting on a FIFO, which S_ISREG then rejects; a file shorter than
  // the ELF ident is refused before mapping.
  if (fd < 0 || ::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode) || about.st_size < EI_NIDENT) {
    error = printable(path) + ": " + (fd < 0 ? std::strerror(errno) : "not a program's file");
    if (fd >= 0) ::close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(about.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) {
    error = printable(path) + ": " + std::strerror(errno);
    return false;
  }
  const elf_bytes elf{static_cast<const unsigned char*>(map), size};
  const unsigned char* ident = elf.data;
  bool ok = false;
  // Fields are copied as they lie in the file, so only little-endian files are read.
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) {
    error = printable(path) + ": not a little-endian ELF program";
  } else {
    // Any class other than ELFCLASS64 is read with the 32-bit layout.
    ok = ident[EI_CLASS] == ELFCLASS64
             ? read_symbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, type64>(elf, out)
             : read_symbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, type32>(elf, out);
    if (!ok || out.files.empty())
      error = printable(path) +
              ": no symbol table that names its sources (stripped?): --program needs the "
              "program as the build links it";
  }
  ::munmap(map, size);
  return ok && !out.files.empty();
}

bool unit_linked(const linked_program& program, std::string_view file, std::string_view shown,
                 const unit_facts& facts) {
  // A unit whose file's base name no file symbol carries is not part of this program.
  if (program.files.count(std::string(file.substr(file.rfind('/') + 1))) == 0) return false;
  // A header's inline functions may be emitted nowhere: the file's own count.
  for (const unit_facts::function& fn : facts.functions) {
    // A unit counts as linked only if each kept external function defined in its own file is among
    // the binary's defined functions.
    if (fn.kept && fn.external && fn.file == shown && program.functions.count(fn.name) == 0)
      return false;
  }
  return true;
}
