#include "view/input/clang_unit.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

std::string take(CXString s) {
  const char* text = clang_getCString(s);
  std::string out = text != nullptr ? text : "";
  clang_disposeString(s);
  return out;
}

std::vector<CXCursor> children(CXCursor c) {
  std::vector<CXCursor> kids;
  clang_visitChildren(
      c,
      [](CXCursor kid, CXCursor, CXClientData data) {
        static_cast<std::vector<CXCursor>*>(data)->push_back(kid);
        return CXChildVisit_Continue;
      },
      &kids);
  return kids;
}

CXCursorKind kind(CXCursor c) { return clang_getCursorKind(c); }
bool is_expression(CXCursor c) { return clang_isExpression(kind(c)) != 0; }

bool is_function_type(CXType t) {
  t = clang_getCanonicalType(t);
  return t.kind == CXType_FunctionProto || t.kind == CXType_FunctionNoProto;
}

// Whether a value of this type can be a function's address: a pointer to a
// function, or an array of them.
bool holds_function(CXType t) {
  t = clang_getCanonicalType(t);
  if (t.kind == CXType_Pointer) return is_function_type(clang_getPointeeType(t));
  if (t.kind == CXType_ConstantArray || t.kind == CXType_IncompleteArray ||
      t.kind == CXType_VariableArray)
    return holds_function(clang_getArrayElementType(t));
  return false;
}

// A pointer to a slot that holds functions: the address of a variable or
// field handed to a function that stores into it.
bool points_to_slot(CXType t) {
  t = clang_getCanonicalType(t);
  return t.kind == CXType_Pointer && holds_function(clang_getPointeeType(t));
}

std::string type_text(CXType t) { return take(clang_getTypeSpelling(clang_getCanonicalType(t))); }

// Diagnostics quote the source between quotes: a header may be a secret
// (-include /etc/shadow), so what they quote is left out.
std::string without_quotes(std::string text) {
  std::string out;
  bool quoted = false;
  for (const char c : text) {
    if (c == '\'') {
      out += quoted ? "'" : "'…";
      quoted = !quoted;
    } else if (!quoted) {
      out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

bool reads_variable(CXCursor c) {
  if (kind(c) == CXCursor_DeclRefExpr)
    return kind(clang_getCursorReferenced(c)) == CXCursor_VarDecl;
  for (const CXCursor kid : children(c)) {
    if (reads_variable(kid)) return true;
  }
  return false;
}

bool is_largest(CXCursor c, CXType type);
int range_truth(const std::string& op, const std::vector<CXCursor>& kids);

struct atom {
  int32_t function = -1;  // a function's address, or
  std::string slot;       // what a slot holds
};

// Declared in a header of the program's, not of the system's: builtins
// have no file, and a library function a .c file declares itself (less's
// tgetstr) is no unit's missing.
bool declared_in_program_header(CXCursor decl) {
  const CXSourceLocation at = clang_getCursorLocation(decl);
  CXFile file;
  clang_getExpansionLocation(at, &file, nullptr, nullptr, nullptr);
  if (file == nullptr || clang_Location_isInSystemHeader(at)) return false;
  const std::string name = take(clang_getFileName(file));
  return name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0;
}

class unit_walk {
 public:
  unit_walk(unit_facts& facts, const std::string& here) : facts_(facts), here_(here) {}
  void top(CXCursor tu);

 private:
  int32_t function_of(CXCursor decl);
  std::string file_name(CXFile file);
  // Where c is, or where the macro that holds it is used.
  std::pair<int32_t, int32_t> place_of(CXCursor c);
  void definition(CXCursor fn);
  void global(CXCursor var);
  void code(CXCursor c);
  void call(CXCursor c, const std::vector<CXCursor>& kids);
  void indirect_call(CXCursor callee);
  void arms(const std::vector<CXCursor>& kids);
  void assignment(CXCursor c, const std::vector<CXCursor>& kids);
  std::string operator_of(CXCursor op, const std::vector<CXCursor>& kids);
  int truth(CXCursor c);
  void initialize(CXCursor init, CXType type, const std::string& slot);
  void value_of(CXCursor c, std::vector<atom>& atoms);
  std::string slot_of(CXCursor c);
  std::string slot_of_decl(CXCursor decl);
  void store(const std::vector<atom>& atoms, const std::string& slot);

  unit_facts& facts_;
  const std::string& here_;
  std::unordered_map<std::string, int32_t> ids_;         // a function's USR: its index
  std::unordered_map<std::string, std::string> params_;  // a parameter's USR: its slot
  std::unordered_map<CXFile, std::string> files_;
  std::unordered_map<CXFile, int32_t> place_files_;  // index into facts_.files
  int32_t current_ = -1;                             // the function whose body is walked
  std::string returns_;                              // its return slot when it returns functions
};

int32_t unit_walk::function_of(CXCursor decl) {
  std::string usr = take(clang_getCursorUSR(decl));
  const auto [at, added] = ids_.emplace(usr, static_cast<int32_t>(facts_.functions.size()));
  if (added) {
    unit_facts::function f;
    f.usr = std::move(usr);
    f.name = take(clang_getCursorSpelling(decl));
    f.external = clang_getCursorLinkage(decl) == CXLinkage_External;
    f.type = type_text(clang_getCursorType(decl));
    f.program_declared = declared_in_program_header(decl);
    facts_.functions.push_back(std::move(f));
  }
  return at->second;
}

std::string unit_walk::file_name(CXFile file) {
  const auto [at, added] = files_.emplace(file, std::string());
  if (added) {
    std::string path = absolute_path(take(clang_getFileName(file)));
    if (path.compare(0, here_.size(), here_) == 0) path.erase(0, here_.size());
    at->second = std::move(path);
  }
  return at->second;
}

std::pair<int32_t, int32_t> unit_walk::place_of(CXCursor c) {
  CXFile file;
  unsigned line;
  clang_getExpansionLocation(clang_getCursorLocation(c), &file, &line, nullptr, nullptr);
  if (file == nullptr) return {-1, 0};
  const auto [at, added] = place_files_.emplace(file, static_cast<int32_t>(facts_.files.size()));
  if (added) facts_.files.push_back(file_name(file));
  return {at->second, static_cast<int32_t>(line)};
}

void unit_walk::top(CXCursor tu) {
  for (const CXCursor c : children(tu)) {
    if (kind(c) == CXCursor_FunctionDecl && clang_isCursorDefinition(c))
      definition(c);
    else if (kind(c) == CXCursor_VarDecl)
      global(c);
  }
}

void unit_walk::definition(CXCursor fn) {
  // The system's headers define library functions, not the program's.
  if (clang_Location_isInSystemHeader(clang_getCursorLocation(fn))) return;
  const int32_t id = function_of(fn);
  if (!facts_.functions[id].file.empty()) return;
  CXFile file;
  unsigned line;
  clang_getExpansionLocation(clang_getCursorLocation(fn), &file, &line, nullptr, nullptr);
  {
    unit_facts::function& f = facts_.functions[id];
    f.file = file != nullptr ? file_name(file) : "?";
    f.line = static_cast<int32_t>(line);
    f.inline_only = clang_Cursor_isFunctionInlined(fn) && !f.external;
    f.signature =
        type_text(clang_getCursorResultType(fn)) + " " + take(clang_getCursorDisplayName(fn));
  }
  const std::string& usr = facts_.functions[id].usr;
  params_.clear();
  const int n = clang_Cursor_getNumArguments(fn);
  for (int i = 0; i < n; ++i)
    params_[take(clang_getCursorUSR(clang_Cursor_getArgument(fn, i)))] =
        "P:" + usr + "#" + std::to_string(i);
  returns_ = holds_function(clang_getCursorResultType(fn)) ? "R:" + usr : "";
  current_ = id;
  for (const CXCursor c : children(fn)) {
    if (kind(c) == CXCursor_CompoundStmt) code(c);
  }
  current_ = -1;
}

// A global's initializer: the addresses it holds, the calls it names.
void unit_walk::global(CXCursor var) {
  for (const CXCursor c : children(var)) {
    if (!is_expression(c)) continue;
    initialize(c, clang_getCursorType(var), slot_of_decl(var));
    code(c);
  }
}

void unit_walk::store(const std::vector<atom>& atoms, const std::string& slot) {
  for (const atom& a : atoms) {
    if (a.function >= 0)
      facts_.addresses.push_back({current_, a.function, slot});
    else if (a.slot != slot)
      facts_.flows.push_back({current_, a.slot, slot});
  }
}

// What an initializer puts where: a struct's fields by designator or by
// position, an array's elements into the array's own slot.
void unit_walk::initialize(CXCursor init, CXType type, const std::string& slot) {
  type = clang_getCanonicalType(type);
  if (kind(init) != CXCursor_InitListExpr) {
    if (!holds_function(type) || slot.empty()) return;
    std::vector<atom> atoms;
    value_of(init, atoms);
    store(atoms, slot);
    return;
  }
  const std::vector<CXCursor> kids = children(init);
  if (type.kind != CXType_Record) {
    const CXType element = clang_getArrayElementType(type);
    for (const CXCursor kid : kids) {
      // [3] = f: the value is the designator's last child.
      const bool designated = kind(kid) == CXCursor_UnexposedExpr && !children(kid).empty() &&
                              kind(children(kid).front()) == CXCursor_IntegerLiteral;
      initialize(designated ? children(kid).back() : kid, element, slot);
    }
    return;
  }
  std::vector<CXCursor> fields;
  clang_Type_visitFields(
      type,
      [](CXCursor field, CXClientData data) {
        static_cast<std::vector<CXCursor>*>(data)->push_back(field);
        return CXVisit_Continue;
      },
      &fields);
  size_t next = 0;
  for (const CXCursor kid : kids) {
    CXCursor field = next < fields.size() ? fields[next] : clang_getNullCursor();
    CXCursor value = kid;
    const std::vector<CXCursor> parts =
        kind(kid) == CXCursor_UnexposedExpr ? children(kid) : std::vector<CXCursor>();
    if (parts.size() >= 2 && kind(parts.front()) == CXCursor_MemberRef) {
      for (const CXCursor p : parts) {
        if (kind(p) == CXCursor_MemberRef) field = clang_getCursorReferenced(p);
      }
      value = parts.back();
      for (size_t k = 0; k < fields.size(); ++k) {
        if (clang_equalCursors(fields[k], field)) next = k;
      }
    }
    ++next;
    if (clang_Cursor_isNull(field)) continue;
    initialize(value, clang_getCursorType(field), slot_of_decl(field));
  }
}

// A variable or parameter of the function walked, a global, a field.
std::string unit_walk::slot_of_decl(CXCursor decl) {
  const CXCursorKind k = kind(decl);
  if (k != CXCursor_VarDecl && k != CXCursor_ParmDecl && k != CXCursor_FieldDecl) return {};
  std::string usr = take(clang_getCursorUSR(decl));
  if (k == CXCursor_ParmDecl) {
    const auto at = params_.find(usr);
    return at != params_.end() ? at->second : usr;
  }
  if (k == CXCursor_FieldDecl && clang_Location_isInSystemHeader(clang_getCursorLocation(decl)))
    facts_.outside_slots.push_back(usr);  // sigaction's sa_handler: the system calls it
  return usr;
}

// The slot an expression reads or writes: through parentheses, casts, *, &
// and subscripts, to a variable, a field, or a function's return value.
std::string unit_walk::slot_of(CXCursor c) {
  for (;;) {
    switch (kind(c)) {
      case CXCursor_DeclRefExpr:
      case CXCursor_MemberRefExpr:
        return slot_of_decl(clang_getCursorReferenced(c));
      case CXCursor_CallExpr: {
        const CXCursor callee = clang_getCursorReferenced(c);
        if (kind(callee) != CXCursor_FunctionDecl) return {};
        return "R:" + take(clang_getCursorUSR(callee));
      }
      case CXCursor_UnexposedExpr:
      case CXCursor_ParenExpr:
      case CXCursor_CStyleCastExpr:
      case CXCursor_UnaryOperator:
      case CXCursor_ArraySubscriptExpr: {
        std::vector<CXCursor> kids = children(c);
        while (!kids.empty() && !is_expression(kids.front())) kids.erase(kids.begin());
        if (kids.empty()) return {};
        c = kids.front();
        break;
      }
      default:
        return {};
    }
  }
}

// The functions and slots whose value an expression may have.
void unit_walk::value_of(CXCursor c, std::vector<atom>& atoms) {
  const std::vector<CXCursor> kids = children(c);
  switch (kind(c)) {
    case CXCursor_DeclRefExpr: {
      const CXCursor decl = clang_getCursorReferenced(c);
      if (kind(decl) == CXCursor_FunctionDecl) {
        atoms.push_back({function_of(decl), {}});
        return;
      }
      [[fallthrough]];
    }
    case CXCursor_MemberRefExpr:
    case CXCursor_CallExpr:
    case CXCursor_ArraySubscriptExpr:
      if (std::string slot = slot_of(c); !slot.empty()) atoms.push_back({-1, std::move(slot)});
      return;
    case CXCursor_ConditionalOperator:
      for (size_t k = 1; k < kids.size(); ++k) value_of(kids[k], atoms);
      return;
    case CXCursor_BinaryOperator:  // an assignment's value, or a comma's
      if (kids.size() == 2 && holds_function(clang_getCursorType(c))) value_of(kids[1], atoms);
      return;
    case CXCursor_UnexposedExpr:
    case CXCursor_ParenExpr:
    case CXCursor_CStyleCastExpr:
    case CXCursor_UnaryOperator:
      for (const CXCursor kid : kids) {
        if (is_expression(kid)) value_of(kid, atoms);
      }
      return;
    default:
      return;
  }
}

// Whether a condition is constant: 0 false, 1 true, -1 not known. GCC
// drops the arms a constant condition rules out, even at -O0.
int unit_walk::truth(CXCursor c) {
  if (CXEvalResult r = clang_Cursor_Evaluate(c)) {
    int known = -1;
    if (clang_EvalResult_getKind(r) == CXEval_Int)
      known = clang_EvalResult_getAsLongLong(r) != 0 ? 1 : 0;
    clang_EvalResult_dispose(r);
    // clang also folds a const variable's value, which C does not count
    // as a constant and GCC leaves to run.
    if (known >= 0 && !reads_variable(c)) return known;
  }
  const std::vector<CXCursor> kids = children(c);
  if (kind(c) == CXCursor_ParenExpr || kind(c) == CXCursor_UnexposedExpr)
    return kids.size() == 1 ? truth(kids[0]) : -1;
  if (kind(c) != CXCursor_BinaryOperator || kids.size() != 2) return -1;
  const std::string op = operator_of(c, kids);
  if (op != "&&" && op != "||") return range_truth(op, kids);
  // x && 0 is false, x || 1 true, whatever x is.
  const int a = truth(kids[0]), b = truth(kids[1]);
  if (op == "&&") return a == 0 || b == 0 ? 0 : (a == 1 && b == 1 ? 1 : -1);
  return a == 1 || b == 1 ? 1 : (a == 0 && b == 0 ? 0 : -1);
}

// libclang 14 cannot tell a binary operator's kind: the first operator
// token between the operands does ("&&", "<=", ...; empty if none).
std::string unit_walk::operator_of(CXCursor op, const std::vector<CXCursor>& kids) {
  const CXTranslationUnit tu = clang_Cursor_getTranslationUnit(op);
  // Operands that end or start inside a macro (x == BINARY && translate_eol)
  // are read where the macro is used.
  auto used_at = [tu](CXSourceLocation at) {
    CXFile file;
    unsigned line, column;
    clang_getExpansionLocation(at, &file, &line, &column, nullptr);
    return clang_getLocation(tu, file, line, column);
  };
  const CXSourceRange between =
      clang_getRange(used_at(clang_getRangeEnd(clang_getCursorExtent(kids[0]))),
                     used_at(clang_getRangeStart(clang_getCursorExtent(kids[1]))));
  CXToken* tokens = nullptr;
  unsigned n = 0;
  clang_tokenize(tu, between, &tokens, &n);
  std::string found;
  for (unsigned k = 0; k < n && found.empty(); ++k) {
    if (clang_getTokenKind(tokens[k]) != CXToken_Punctuation) continue;
    std::string t = take(clang_getTokenSpelling(tu, tokens[k]));
    if (t != "(" && t != ")") found = std::move(t);
  }
  if (tokens != nullptr) clang_disposeTokens(tu, tokens, n);
  return found;
}

// Whether c is the largest value of an unsigned type: GCC folds x <= MAX,
// as gnulib's allocators test it (s <= SIZE_MAX), by the type's range.
bool is_largest(CXCursor c, CXType type) {
  type = clang_getCanonicalType(type);
  if (type.kind != CXType_UChar && type.kind != CXType_UShort && type.kind != CXType_UInt &&
      type.kind != CXType_ULong && type.kind != CXType_ULongLong)
    return false;
  const long long size = clang_Type_getSizeOf(type);
  if (size <= 0 || size > 8 || reads_variable(c)) return false;
  const unsigned long long largest = size == 8 ? ~0ull : (1ull << (8 * size)) - 1;
  CXEvalResult r = clang_Cursor_Evaluate(c);
  if (r == nullptr) return false;
  const bool is =
      clang_EvalResult_getKind(r) == CXEval_Int && clang_EvalResult_getAsUnsigned(r) == largest;
  clang_EvalResult_dispose(r);
  return is;
}

int range_truth(const std::string& op, const std::vector<CXCursor>& kids) {
  if (is_largest(kids[1], clang_getCursorType(kids[0]))) return op == "<=" ? 1 : op == ">" ? 0 : -1;
  if (is_largest(kids[0], clang_getCursorType(kids[1]))) return op == ">=" ? 1 : op == "<" ? 0 : -1;
  return -1;
}

// The calls a piece of code makes, the addresses it takes and where they go.
void unit_walk::code(CXCursor c) {
  const std::vector<CXCursor> kids = children(c);
  switch (kind(c)) {
    case CXCursor_CallExpr:
      call(c, kids);
      return;
    case CXCursor_IfStmt:
    case CXCursor_ConditionalOperator:
    case CXCursor_WhileStmt:
      arms(kids);
      return;
    case CXCursor_UnaryExpr:  // sizeof and alignof do not evaluate
      return;
    case CXCursor_DeclRefExpr: {
      const CXCursor decl = clang_getCursorReferenced(c);
      if (kind(decl) == CXCursor_FunctionDecl) {
        const int32_t id = function_of(decl);
        facts_.addresses.push_back({current_, id, {}});
        facts_.uses.push_back({current_, id});
      }
      return;
    }
    case CXCursor_VarDecl:
      for (const CXCursor kid : kids) {
        if (is_expression(kid)) initialize(kid, clang_getCursorType(c), slot_of_decl(c));
      }
      break;
    case CXCursor_ReturnStmt:
      if (!returns_.empty() && !kids.empty()) {
        std::vector<atom> atoms;
        value_of(kids[0], atoms);
        store(atoms, returns_);
      }
      break;
    case CXCursor_BinaryOperator:
      if (kids.size() == 2 && clang_getCanonicalType(clang_getCursorType(c)).kind == CXType_Int) {
        // 0 && f() and 1 || f() never call f. The operator is read only
        // when the left is constant: reading it costs a tokenizing.
        const int first = truth(kids[0]);
        const std::string op = first >= 0 ? operator_of(c, kids) : std::string();
        if ((op == "&&" && first == 0) || (op == "||" && first == 1)) {
          code(kids[0]);
          return;
        }
      }
      assignment(c, kids);
      break;
    default:
      break;
  }
  for (const CXCursor kid : kids) code(kid);
}

// if, ?: and while: the arms that a constant condition leaves.
void unit_walk::arms(const std::vector<CXCursor>& kids) {
  if (kids.empty()) return;
  code(kids[0]);
  const int t = truth(kids[0]);
  if (kids.size() > 1 && t != 0) code(kids[1]);
  if (kids.size() > 2 && t != 1) code(kids[2]);
}

void unit_walk::assignment(CXCursor c, const std::vector<CXCursor>& kids) {
  if (kids.size() != 2 || !holds_function(clang_getCursorType(c))) return;
  const std::string slot = slot_of(kids[0]);
  if (slot.empty()) return;
  std::vector<atom> atoms;
  value_of(kids[1], atoms);
  store(atoms, slot);
}

// The function a call names, through parentheses and * as in (cmp)(a, b)
// or (*f)(x): a direct call; null for a call through a pointer.
CXCursor named_function(CXCursor c) {
  for (;;) {
    const CXCursorKind k = kind(c);
    if (k == CXCursor_DeclRefExpr) {
      const CXCursor decl = clang_getCursorReferenced(c);
      return kind(decl) == CXCursor_FunctionDecl ? decl : clang_getNullCursor();
    }
    if (k != CXCursor_UnexposedExpr && k != CXCursor_ParenExpr && k != CXCursor_UnaryOperator &&
        k != CXCursor_CStyleCastExpr)
      return clang_getNullCursor();
    const std::vector<CXCursor> kids = children(c);
    if (kids.empty() || !is_expression(kids.back())) return clang_getNullCursor();
    c = kids.back();
  }
}

void unit_walk::call(CXCursor c, const std::vector<CXCursor>& kids) {
  if (kids.empty()) return;
  CXCursor callee = clang_getCursorReferenced(c);
  if (kind(callee) != CXCursor_FunctionDecl) callee = named_function(kids[0]);
  if (clang_Cursor_isNull(callee)) {
    indirect_call(kids[0]);
    code(kids[0]);
    for (size_t k = 1; k < kids.size(); ++k) code(kids[k]);
    return;
  }
  const int32_t id = function_of(callee);
  const auto [file, line] = place_of(c);
  facts_.calls.push_back({current_, id, file, line});
  facts_.uses.push_back({current_, id});
  const std::string params = "P:" + facts_.functions[id].usr + "#";
  for (size_t k = 1; k < kids.size(); ++k) {
    code(kids[k]);
    const CXType type = clang_getCursorType(kids[k]);
    const bool by_address = points_to_slot(type);
    if (!holds_function(type) && !by_address) continue;
    const std::string param = params + std::to_string(k - 1);
    std::vector<atom> atoms;
    value_of(kids[k], atoms);
    store(atoms, param);
    // The address of a slot: what the callee stores through it lands there.
    if (by_address) {
      for (const atom& a : atoms) {
        if (!a.slot.empty()) facts_.flows.push_back({current_, param, a.slot});
      }
    }
  }
}

void unit_walk::indirect_call(CXCursor callee) {
  unit_facts::site site;
  site.caller = current_;
  std::tie(site.file, site.line) = place_of(callee);
  site.slot = slot_of(callee);
  CXType type = clang_getCanonicalType(clang_getCursorType(callee));
  if (type.kind == CXType_Pointer) type = clang_getPointeeType(type);
  site.type = type_text(type);
  // Through a field: "struct ops.read"; otherwise the pointer's type.
  CXCursor inner = callee;
  while (kind(inner) != CXCursor_MemberRefExpr) {
    const std::vector<CXCursor> kids = children(inner);
    const CXCursorKind k = kind(inner);
    if (kids.empty() || (k != CXCursor_UnexposedExpr && k != CXCursor_ParenExpr &&
                         k != CXCursor_UnaryOperator && k != CXCursor_CStyleCastExpr))
      break;
    inner = kids.back();
  }
  if (kind(inner) == CXCursor_MemberRefExpr) {
    const CXCursor field = clang_getCursorReferenced(inner);
    site.label = type_text(clang_getCursorType(clang_getCursorSemanticParent(field))) + "." +
                 take(clang_getCursorSpelling(field));
  } else {
    site.label = type_text(clang_getCursorType(callee));
  }
  facts_.sites.push_back(std::move(site));
}

// What the compiler emits: every external definition and every static that
// is not inline; a static inline when code that is emitted uses it.
void keep_emitted(unit_facts& facts) {
  std::vector<int32_t> work;
  for (size_t k = 0; k < facts.functions.size(); ++k) {
    unit_facts::function& f = facts.functions[k];
    f.kept = !f.file.empty() && !f.inline_only;
    if (f.kept) work.push_back(static_cast<int32_t>(k));
  }
  std::vector<std::vector<int32_t>> used(facts.functions.size());
  for (const unit_facts::call& u : facts.uses) {
    if (u.caller < 0) {
      if (!facts.functions[u.callee].kept && !facts.functions[u.callee].file.empty()) {
        facts.functions[u.callee].kept = true;
        work.push_back(u.callee);
      }
    } else {
      used[u.caller].push_back(u.callee);
    }
  }
  while (!work.empty()) {
    const int32_t f = work.back();
    work.pop_back();
    for (const int32_t g : used[f]) {
      if (facts.functions[g].kept || facts.functions[g].file.empty()) continue;
      facts.functions[g].kept = true;
      work.push_back(g);
    }
  }
}

// Errors are counted and the first one kept; -v keeps them all. Nothing a
// diagnostic quotes from the source is kept.
// "#error" where a diagnostic stands on an #error or #warning line, else
// empty.
std::string directive_at(CXTranslationUnit tu, CXSourceLocation at) {
  CXToken* tokens = nullptr;
  unsigned n = 0;
  clang_tokenize(tu, clang_getRange(at, at), &tokens, &n);
  std::string word = n > 0 ? take(clang_getTokenSpelling(tu, tokens[0])) : "";
  if (tokens != nullptr) clang_disposeTokens(tu, tokens, n);
  return word == "error" || word == "warning" ? "#" + word : "";
}

// The options clang's driver does not know (GCC's -fconserve-stack), which
// it names in a diagnostic without a place: they are dropped, and the unit
// parsed again.
std::vector<std::string> unknown_options(CXTranslationUnit tu) {
  std::vector<std::string> unknown;
  for (unsigned k = 0, n = clang_getNumDiagnostics(tu); k < n; ++k) {
    CXDiagnostic d = clang_getDiagnostic(tu, k);
    CXFile file;
    clang_getExpansionLocation(clang_getDiagnosticLocation(d), &file, nullptr, nullptr, nullptr);
    const std::string text = take(clang_getDiagnosticSpelling(d));
    clang_disposeDiagnostic(d);
    if (file != nullptr) continue;
    for (const std::string_view lead : {"unknown argument: '", "unsupported option '"}) {
      const size_t end = text.find('\'', lead.size());
      if (text.compare(0, lead.size(), lead) == 0 && end != std::string::npos)
        unknown.push_back(text.substr(lead.size(), end - lead.size()));
    }
  }
  return unknown;
}

// Every diagnostic is kept, -v or not: the index keeps them for the runs
// after.
void take_diagnostics(CXTranslationUnit tu, const std::string& here, unit_facts& facts) {
  const unsigned n = clang_getNumDiagnostics(tu);
  for (unsigned k = 0; k < n; ++k) {
    CXDiagnostic d = clang_getDiagnostic(tu, k);
    const CXDiagnosticSeverity severity = clang_getDiagnosticSeverity(d);
    const bool error = severity >= CXDiagnostic_Error;
    if (severity != CXDiagnostic_Ignored) {
      CXFile file;
      unsigned line;
      clang_getExpansionLocation(clang_getDiagnosticLocation(d), &file, &line, nullptr, nullptr);
      std::string place = file != nullptr ? absolute_path(take(clang_getFileName(file))) : "";
      if (place.compare(0, here.size(), here) == 0) place.erase(0, here.size());
      if (!place.empty()) place += ":" + std::to_string(line) + ": ";
      // #error and #warning say a line of the file itself.
      const std::string said = directive_at(tu, clang_getDiagnosticLocation(d));
      const std::string text =
          place + (said.empty() ? without_quotes(take(clang_getDiagnosticSpelling(d))) : said);
      if (error && facts.errors++ == 0) facts.first_error = text;
      facts.diagnostics.push_back((error ? "error: " : "warning: ") + text);
    }
    clang_disposeDiagnostic(d);
  }
}

}  // namespace

void parse_unit(CXIndex index, const compile_unit& unit, const std::string& here,
                unit_facts& facts) {
  std::vector<const char*> args;
  for (const std::string& a : unit.args) args.push_back(a.c_str());
  CXTranslationUnit tu = nullptr;
  auto parse = [&] {
    return clang_parseTranslationUnit2(index, unit.file.c_str(), args.data(),
                                       static_cast<int>(args.size()), nullptr, 0,
                                       CXTranslationUnit_KeepGoing, &tu);
  };
  CXErrorCode status = parse();
  if (status == CXError_Success && tu != nullptr) {
    const std::vector<std::string> unknown = unknown_options(tu);
    if (!unknown.empty()) {
      args.erase(std::remove_if(args.begin(), args.end(),
                                [&](const char* a) {
                                  return std::find(unknown.begin(), unknown.end(), a) !=
                                         unknown.end();
                                }),
                 args.end());
      clang_disposeTranslationUnit(tu);
      tu = nullptr;
      status = parse();
    }
  }
  if (status != CXError_Success || tu == nullptr) {
    facts.errors = 1;
    facts.first_error = status == CXError_Crashed
                            ? "the front end crashed on it, or ran out of memory"
                            : "the front end could not read it";
    return;
  }
  facts.parsed = true;
  take_diagnostics(tu, here, facts);
  clang_getInclusions(
      tu,
      [](CXFile file, CXSourceLocation*, unsigned, CXClientData data) {
        static_cast<std::vector<std::string>*>(data)->push_back(
            absolute_path(take(clang_getFileName(file))));
      },
      &facts.includes);
  unit_walk(facts, here).top(clang_getTranslationUnitCursor(tu));
  keep_emitted(facts);
  clang_disposeTranslationUnit(tu);
}
