// libclang, loaded when a build is read: listings alone neither pay for
// loading clang (some 30 MB and tens of milliseconds) nor need it installed.
// Included after clang-c/Index.h, it turns each clang_ call below into a
// call through the loaded library.
#ifndef TANGLET_VIEW_INPUT_LIBCLANG_H_
#define TANGLET_VIEW_INPUT_LIBCLANG_H_

#include <clang-c/Index.h>

#include <string>

// clang-format off
#define TANGLET_CLANG_FUNCTIONS(X) \
  X(clang_Cursor_Evaluate) \
  X(clang_Cursor_getArgument) \
  X(clang_Cursor_getNumArguments) \
  X(clang_Cursor_getTranslationUnit) \
  X(clang_Cursor_isFunctionInlined) \
  X(clang_Cursor_isNull) \
  X(clang_EvalResult_dispose) \
  X(clang_EvalResult_getAsLongLong) \
  X(clang_EvalResult_getAsUnsigned) \
  X(clang_EvalResult_getKind) \
  X(clang_Location_isInSystemHeader) \
  X(clang_Type_getSizeOf) \
  X(clang_Type_visitFields) \
  X(clang_createIndex) \
  X(clang_disposeDiagnostic) \
  X(clang_disposeIndex) \
  X(clang_disposeString) \
  X(clang_disposeTokens) \
  X(clang_disposeTranslationUnit) \
  X(clang_equalCursors) \
  X(clang_getArrayElementType) \
  X(clang_getCString) \
  X(clang_getCanonicalType) \
  X(clang_getCursorDisplayName) \
  X(clang_getCursorExtent) \
  X(clang_getCursorKind) \
  X(clang_getCursorLinkage) \
  X(clang_getCursorLocation) \
  X(clang_getCursorReferenced) \
  X(clang_getCursorResultType) \
  X(clang_getCursorSemanticParent) \
  X(clang_getCursorSpelling) \
  X(clang_getCursorType) \
  X(clang_getCursorUSR) \
  X(clang_getDiagnostic) \
  X(clang_getDiagnosticLocation) \
  X(clang_getDiagnosticSeverity) \
  X(clang_getDiagnosticSpelling) \
  X(clang_getExpansionLocation) \
  X(clang_getFileName) \
  X(clang_getInclusions) \
  X(clang_getLocation) \
  X(clang_getNullCursor) \
  X(clang_getNumDiagnostics) \
  X(clang_getPointeeType) \
  X(clang_getRange) \
  X(clang_getRangeEnd) \
  X(clang_getRangeStart) \
  X(clang_getTokenKind) \
  X(clang_getTokenSpelling) \
  X(clang_getTranslationUnitCursor) \
  X(clang_getTypeSpelling) \
  X(clang_isCursorDefinition) \
  X(clang_isExpression) \
  X(clang_parseTranslationUnit2) \
  X(clang_tokenize) \
  X(clang_visitChildren)
// clang-format on

struct libclang_functions {
// Each entry becomes a member spelled as its libclang function and typed by decltype(&::f) from
// clang-c/Index.h; this must come before the renaming macros below, which would otherwise turn ::f
// into an expression on the table itself.
#define TANGLET_CLANG_POINTER(f) decltype(&::f) f;
  TANGLET_CLANG_FUNCTIONS(TANGLET_CLANG_POINTER)
#undef TANGLET_CLANG_POINTER
};
// One table for the whole program, defined in the loader; its pointers stay null until
// load_libclang succeeds, so each call through the macros below needs a successful load first.
extern libclang_functions libclang;

// Loads the library once; false with why it could not.
bool load_libclang(std::string& error);

#ifndef TANGLET_LIBCLANG_LOADER
// Outside the loader, a call such as clang_getCString(s) becomes (*libclang.clang_getCString)(s),
// so code written against the plain C API calls through the loaded library unchanged; the loader
// defines TANGLET_LIBCLANG_LOADER before including this header so its dlsym lookups and decltype
// still see the real names.
#define TANGLET_CLANG_CALL(f) (*libclang.f)
// Within its own expansion a macro is not expanded again, so the member access
// libclang.clang_Cursor_Evaluate keeps its name instead of recursing.
#define clang_Cursor_Evaluate TANGLET_CLANG_CALL(clang_Cursor_Evaluate)
#define clang_Cursor_getArgument TANGLET_CLANG_CALL(clang_Cursor_getArgument)
#define clang_Cursor_getNumArguments TANGLET_CLANG_CALL(clang_Cursor_getNumArguments)
#define clang_Cursor_getTranslationUnit TANGLET_CLANG_CALL(clang_Cursor_getTranslationUnit)
#define clang_Cursor_isFunctionInlined TANGLET_CLANG_CALL(clang_Cursor_isFunctionInlined)
#define clang_Cursor_isNull TANGLET_CLANG_CALL(clang_Cursor_isNull)
// Evaluation results come from clang_Cursor_Evaluate and are freed by clang_EvalResult_dispose,
// per the libclang API; both go through the table like the rest.
#define clang_EvalResult_dispose TANGLET_CLANG_CALL(clang_EvalResult_dispose)
#define clang_EvalResult_getAsLongLong TANGLET_CLANG_CALL(clang_EvalResult_getAsLongLong)
#define clang_EvalResult_getKind TANGLET_CLANG_CALL(clang_EvalResult_getKind)
#define clang_Location_isInSystemHeader TANGLET_CLANG_CALL(clang_Location_isInSystemHeader)
#define clang_Type_visitFields TANGLET_CLANG_CALL(clang_Type_visitFields)
#define clang_createIndex TANGLET_CLANG_CALL(clang_createIndex)
// Disposal functions are loaded like any other, so objects libclang allocates are freed by the
// same loaded library that made them.
#define clang_disposeDiagnostic TANGLET_CLANG_CALL(clang_disposeDiagnostic)
#define clang_disposeIndex TANGLET_CLANG_CALL(clang_disposeIndex)
#define clang_disposeString TANGLET_CLANG_CALL(clang_disposeString)
#define clang_disposeTokens TANGLET_CLANG_CALL(clang_disposeTokens)
#define clang_disposeTranslationUnit TANGLET_CLANG_CALL(clang_disposeTranslationUnit)
#define clang_equalCursors TANGLET_CLANG_CALL(clang_equalCursors)
#define clang_getArrayElementType TANGLET_CLANG_CALL(clang_getArrayElementType)
// clang_getCString reads a CXString, which libclang owns until clang_disposeString releases it.
#define clang_getCString TANGLET_CLANG_CALL(clang_getCString)
#define clang_getCanonicalType TANGLET_CLANG_CALL(clang_getCanonicalType)
#define clang_getCursorDisplayName TANGLET_CLANG_CALL(clang_getCursorDisplayName)
#define clang_getCursorExtent TANGLET_CLANG_CALL(clang_getCursorExtent)
#define clang_getCursorKind TANGLET_CLANG_CALL(clang_getCursorKind)
#define clang_getCursorLinkage TANGLET_CLANG_CALL(clang_getCursorLinkage)
#define clang_getCursorLocation TANGLET_CLANG_CALL(clang_getCursorLocation)
#define clang_getCursorReferenced TANGLET_CLANG_CALL(clang_getCursorReferenced)
#define clang_getCursorResultType TANGLET_CLANG_CALL(clang_getCursorResultType)
#define clang_getCursorSemanticParent TANGLET_CLANG_CALL(clang_getCursorSemanticParent)
#define clang_getCursorSpelling TANGLET_CLANG_CALL(clang_getCursorSpelling)
#define clang_getCursorType TANGLET_CLANG_CALL(clang_getCursorType)
#define clang_getCursorUSR TANGLET_CLANG_CALL(clang_getCursorUSR)
// Diagnostics are fetched by index below clang_getNumDiagnostics, and each one returned must be
// released with clang_disposeDiagnostic.
#define clang_getDiagnostic TANGLET_CLANG_CALL(clang_getDiagnostic)
#define clang_getDiagnosticLocation TANGLET_CLANG_CALL(clang_getDiagnosticLocation)
#define clang_getDiagnosticSeverity TANGLET_CLANG_CALL(clang_getDiagnosticSeverity)
#define clang_getDiagnosticSpelling TANGLET_CLANG_CALL(clang_getDiagnosticSpelling)
#define clang_getExpansionLocation TANGLET_CLANG_CALL(clang_getExpansionLocation)
#define clang_getFileName TANGLET_CLANG_CALL(clang_getFileName)
#define clang_getInclusions TANGLET_CLANG_CALL(clang_getInclusions)
#define clang_getTokenKind TANGLET_CLANG_CALL(clang_getTokenKind)
// Order in this list does not matter: each define only names one table member.
#define clang_EvalResult_getAsUnsigned TANGLET_CLANG_CALL(clang_EvalResult_getAsUnsigned)
#define clang_Type_getSizeOf TANGLET_CLANG_CALL(clang_Type_getSizeOf)
#define clang_getLocation TANGLET_CLANG_CALL(clang_getLocation)
#define clang_getNullCursor TANGLET_CLANG_CALL(clang_getNullCursor)
#define clang_getNumDiagnostics TANGLET_CLANG_CALL(clang_getNumDiagnostics)
#define clang_getPointeeType TANGLET_CLANG_CALL(clang_getPointeeType)
#define clang_getRange TANGLET_CLANG_CALL(clang_getRange)
#define clang_getRangeEnd TANGLET_CLANG_CALL(clang_getRangeEnd)
#define clang_getRangeStart TANGLET_CLANG_CALL(clang_getRangeStart)
#define clang_getTokenSpelling TANGLET_CLANG_CALL(clang_getTokenSpelling)
#define clang_getTranslationUnitCursor TANGLET_CLANG_CALL(clang_getTranslationUnitCursor)
#define clang_getTypeSpelling TANGLET_CLANG_CALL(clang_getTypeSpelling)
#define clang_isCursorDefinition TANGLET_CLANG_CALL(clang_isCursorDefinition)
#define clang_isExpression TANGLET_CLANG_CALL(clang_isExpression)
// clang_parseTranslationUnit2 reports failure as an error code and hands back the unit through an
// out parameter, to be freed with clang_disposeTranslationUnit.
#define clang_parseTranslationUnit2 TANGLET_CLANG_CALL(clang_parseTranslationUnit2)
// clang_tokenize allocates a token array that clang_disposeTokens frees.
#define clang_tokenize TANGLET_CLANG_CALL(clang_tokenize)
// clang_visitChildren takes a plain C callback and a client pointer; the callback runs from inside
// the loaded library.
#define clang_visitChildren TANGLET_CLANG_CALL(clang_visitChildren)
#endif

#endif  // TANGLET_VIEW_INPUT_LIBCLANG_H_
