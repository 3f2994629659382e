// Bytes that cross a process or lie on disk: numbers as LEB128 varints
// (ids of -1 as 0, shifted), strings as their length and bytes. Reading
// never goes past the end, and says so in ok.
#ifndef TANGLET_VIEW_INPUT_VARINT_H_
#define TANGLET_VIEW_INPUT_VARINT_H_

#include <cstdint>
#include <string>
#include <string_view>

struct varint_writer {
  std::string out;
  void number(uint64_t n) {
    do {
      out += static_cast<char>((n & 0x7f) | (n > 0x7f ? 0x80 : 0));
      n >>= 7;
    } while (n != 0);
  }
  void id(int32_t v) { number(static_cast<uint64_t>(static_cast<int64_t>(v) + 1)); }
  void text(const std::string& s) {
    number(s.size());
    out += s;
  }
};

struct varint_reader {
  std::string_view in;
  bool ok = true;
  uint64_t number() {
    uint64_t n = 0;
    for (int shift = 0; ok; shift += 7) {
      if (in.empty() || shift > 63) return ok = false, 0;
      const auto byte = static_cast<unsigned char>(in.front());
      in.remove_prefix(1);
      n |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) break;
    }
    return n;
  }
  int32_t id() {
    const uint64_t n = number();
    if (n > static_cast<uint64_t>(INT32_MAX) + 1) ok = false;
    return static_cast<int32_t>(static_cast<int64_t>(n) - 1);
  }
  std::string text() {
    const uint64_t n = number();
    if (n > in.size()) return ok = false, std::string();
    std::string s(in.substr(0, n));
    in.remove_prefix(n);
    return s;
  }
  // A count of items that each take a byte at least.
  size_t count() {
    const uint64_t n = number();
    if (n > in.size()) ok = false;
    return ok ? static_cast<size_t>(n) : 0;
  }
};

#endif  // TANGLET_VIEW_INPUT_VARINT_H_
