/*
 * Keeps the active scheme in one file-local variable, which the setter overwrites as given.
 */
#include "engine/core/code_page_scheme.h"

namespace mirel {

namespace {

int gActiveScheme = CODEPAGE_SCHEME_SHIFTJIS;

}  // namespace

int ActiveCodePageScheme(void) {
  return gActiveScheme;
}

void SetActiveCodePageScheme(int scheme) {
  gActiveScheme = scheme;
}

}  // namespace mirel
