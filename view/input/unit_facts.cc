/*
 * Turns a unit_facts into a flat byte string and back. Each list is written as a count followed by
 * its items, in a fixed order that decode_facts must read in exactly the same order. The four
 * boolean flags of a function are packed into one number. Decoding starts from an empty unit_facts
 * and checks that function references index into functions and that call and site files index into
 * files or are -1. It accepts only when the reader stayed ok and consumed every byte.
 */
#include "view/input/unit_facts.h"

#include "view/input/varint.h"

std::string encode_facts(const unit_facts& f) {
  varint_writer w;
  w.number(f.functions.size());
  for (const unit_facts::function& fn : f.functions) {
    w.text(fn.usr), w.text(fn.name), w.text(fn.signature), w.text(fn.file), w.text(fn.type);
    w.id(fn.line);
    // Bits: external 1, inline_only 2, kept 4, program_declared 8; a function that is external and
    // kept writes 5.
    w.number((fn.external ? 1 : 0) | (fn.inline_only ? 2 : 0) | (fn.kept ? 4 : 0) |
             (fn.program_declared ? 8 : 0));
  }
  // Calls and uses share one layout, so one loop writes both, calls first; the decoder loops over
  // them in the same order.
  for (const std::vector<unit_facts::call>* calls : {&f.calls, &f.uses}) {
    w.number(calls->size());
    for (const unit_facts::call& c : *calls)
      w.id(c.caller), w.id(c.callee), w.id(c.file), w.id(c.line);
  }
  w.number(f.flows.size());
  for (const unit_facts::flow& x : f.flows) w.id(x.owner), w.text(x.from), w.text(x.to);
  w.number(f.addresses.size());
  for (const unit_facts::address& a : f.addresses) w.id(a.owner), w.id(a.function), w.text(a.slot);
  w.number(f.sites.size());
  for (const unit_facts::site& s : f.sites)
    w.id(s.caller), w.text(s.slot), w.text(s.type), w.text(s.label), w.id(s.file), w.id(s.line);
  w.number(f.outside_slots.size());
  for (const std::string& s : f.outside_slots) w.text(s);
  w.number(f.files.size());
  for (const std::string& s : f.files) w.text(s);
  w.number(f.parsed ? 1 : 0);
  w.id(f.errors);
  w.text(f.first_error);
  w.number(f.diagnostics.size());
  for (const std::string& d : f.diagnostics) w.text(d);
  w.number(f.includes.size());
  for (const std::string& i : f.includes) w.text(i);
  return std::move(w.out);
}

bool decode_facts(std::string_view bytes, unit_facts& f) {
  varint_reader r{bytes};
  // Clearing f first means nothing from an earlier value survives into the result.
  f = unit_facts();
  f.functions.resize(r.count());
  for (unit_facts::function& fn : f.functions) {
    fn.usr = r.text(), fn.name = r.text(), fn.signature = r.text(), fn.file = r.text();
    fn.type = r.text();
    fn.line = r.id();
    const uint64_t bits = r.number();
    fn.external = bits & 1, fn.inline_only = bits & 2, fn.kept = bits & 4;
    fn.program_declared = bits & 8;
  }
  // none_too admits -1, a global's initializer or owner; with 3 functions, callers may be -1..2
  // but callees only 0..2. A bad id only clears r.ok and is still stored, so the final check must
  // reject it.
  const auto function = [&](int32_t id, bool none_too) {
    if (id < (none_too ? -1 : 0) || id >= static_cast<int32_t>(f.functions.size())) r.ok = false;
    return id;
  };
  for (std::vector<unit_facts::call>* calls : {&f.calls, &f.uses}) {
    calls->resize(r.count());
    for (unit_facts::call& c : *calls) {
      c.caller = function(r.id(), true), c.callee = function(r.id(), false);
      c.file = r.id(), c.line = r.id();
    }
  }
  f.flows.resize(r.count());
  for (unit_facts::flow& x : f.flows)
    x.owner = function(r.id(), true), x.from = r.text(), x.to = r.text();
  f.addresses.resize(r.count());
  for (unit_facts::address& a : f.addresses)
    a.owner = function(r.id(), true), a.function = function(r.id(), false), a.slot = r.text();
  f.sites.resize(r.count());
  for (unit_facts::site& s : f.sites) {
    s.caller = function(r.id(), true), s.slot = r.text(), s.type = r.text(), s.label = r.text();
    s.file = r.id(), s.line = r.id();
  }
  f.outside_slots.resize(r.count());
  for (std::string& s : f.outside_slots) s = r.text();
  f.files.resize(r.count());
  for (std::string& s : f.files) s = r.text();
  // A place names a file of the table.
  const auto place = [&](int32_t file) {
    if (file < -1 || file >= static_cast<int32_t>(f.files.size())) r.ok = false;
  };
  // File indices are checked here because the files table is read after the calls and sites that
  // name it.
  for (const unit_facts::call& c : f.calls) place(c.file);
  for (const unit_facts::site& s : f.sites) place(s.file);
  f.parsed = r.number() != 0;
  f.errors = r.id();
  f.first_error = r.text();
  f.diagnostics.resize(r.count());
  for (std::string& d : f.diagnostics) d = r.text();
  f.includes.resize(r.count());
  for (std::string& i : f.includes) i = r.text();
  // Leftover bytes mean the input is not exactly one encoding.
  return r.ok && r.in.empty();
}
