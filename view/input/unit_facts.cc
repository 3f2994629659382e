#include "view/input/unit_facts.h"

namespace {

// Numbers as LEB128 varints (ids of -1 as 0, shifted), strings as their
// length and bytes.
struct writer {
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

struct reader {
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

}  // namespace

std::string encode_facts(const unit_facts& f) {
  writer w;
  w.number(f.functions.size());
  for (const unit_facts::function& fn : f.functions) {
    w.text(fn.usr), w.text(fn.name), w.text(fn.signature), w.text(fn.file), w.text(fn.type);
    w.id(fn.line);
    w.number((fn.external ? 1 : 0) | (fn.inline_only ? 2 : 0) | (fn.kept ? 4 : 0));
  }
  for (const std::vector<unit_facts::call>* calls : {&f.calls, &f.uses}) {
    w.number(calls->size());
    for (const unit_facts::call& c : *calls) w.id(c.caller), w.id(c.callee);
  }
  w.number(f.flows.size());
  for (const unit_facts::flow& x : f.flows) w.id(x.owner), w.text(x.from), w.text(x.to);
  w.number(f.addresses.size());
  for (const unit_facts::address& a : f.addresses) w.id(a.owner), w.id(a.function), w.text(a.slot);
  w.number(f.sites.size());
  for (const unit_facts::site& s : f.sites)
    w.id(s.caller), w.text(s.slot), w.text(s.type), w.text(s.label);
  w.number(f.outside_slots.size());
  for (const std::string& s : f.outside_slots) w.text(s);
  w.number(f.parsed ? 1 : 0);
  w.id(f.errors);
  w.text(f.first_error);
  w.number(f.diagnostics.size());
  for (const std::string& d : f.diagnostics) w.text(d);
  return std::move(w.out);
}

bool decode_facts(std::string_view bytes, unit_facts& f) {
  reader r{bytes};
  f = unit_facts();
  f.functions.resize(r.count());
  for (unit_facts::function& fn : f.functions) {
    fn.usr = r.text(), fn.name = r.text(), fn.signature = r.text(), fn.file = r.text();
    fn.type = r.text();
    fn.line = r.id();
    const uint64_t bits = r.number();
    fn.external = bits & 1, fn.inline_only = bits & 2, fn.kept = bits & 4;
  }
  const auto function = [&](int32_t id, bool none_too) {
    if (id < (none_too ? -1 : 0) || id >= static_cast<int32_t>(f.functions.size())) r.ok = false;
    return id;
  };
  for (std::vector<unit_facts::call>* calls : {&f.calls, &f.uses}) {
    calls->resize(r.count());
    for (unit_facts::call& c : *calls)
      c.caller = function(r.id(), true), c.callee = function(r.id(), false);
  }
  f.flows.resize(r.count());
  for (unit_facts::flow& x : f.flows)
    x.owner = function(r.id(), true), x.from = r.text(), x.to = r.text();
  f.addresses.resize(r.count());
  for (unit_facts::address& a : f.addresses)
    a.owner = function(r.id(), true), a.function = function(r.id(), false), a.slot = r.text();
  f.sites.resize(r.count());
  for (unit_facts::site& s : f.sites)
    s.caller = function(r.id(), true), s.slot = r.text(), s.type = r.text(), s.label = r.text();
  f.outside_slots.resize(r.count());
  for (std::string& s : f.outside_slots) s = r.text();
  f.parsed = r.number() != 0;
  f.errors = r.id();
  f.first_error = r.text();
  f.diagnostics.resize(r.count());
  for (std::string& d : f.diagnostics) d = r.text();
  return r.ok && r.in.empty();
}
