// Nestable tokenizer: a current position and a stack of saved positions, kept per thread so
// that two loads on two threads cannot disturb each other.
#include "grammar/MyStrtok.h"

#include <cstdint>
#include <cstring>

#include "base/Tracked.h"
#include "base/TrackedArray.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/MyStrtok";
constexpr svg::Growth kStackGrowth = svg::Growth::ByStep(100, 100);

struct TokenizerState {
  char* position = nullptr;  // none when null
  char** stack = nullptr;
  std::int32_t depth = 0;
  std::int32_t capacity = 0;
  bool failed = false;  // a push could not grow the stack
};

thread_local TokenizerState state;

// Saves the current position; false (and the failure remembered) when the stack cannot grow.
bool PushPosition() {
  if (!SVG_GROW(&state.stack, state.depth, &state.capacity, kStackGrowth)) {
    state.failed = true;
    return false;
  }
  state.stack[state.depth++] = state.position;
  return true;
}

void PopPosition() { state.position = state.depth > 0 ? state.stack[--state.depth] : nullptr; }

bool IsDelimiter(char c, const char* delimiters) {
  return c != '\0' && std::strchr(delimiters, c) != nullptr;
}
}  // namespace

char* MyStrtok(char* text, const char* delimiters) {
  if (!text && !delimiters) {
    PopPosition();
    return nullptr;
  }
  if (text) {
    // Without a saved position the enclosing tokenization could not resume: start nothing.
    if (!PushPosition()) return nullptr;
    state.position = text;
  }
  if (!delimiters) delimiters = "";
  char* p = state.position;
  if (!p) return nullptr;
  while (IsDelimiter(*p, delimiters)) ++p;
  if (*p == '\0') {
    state.position = nullptr;
    return nullptr;
  }
  char* token = p;
  while (*p != '\0' && !IsDelimiter(*p, delimiters)) ++p;
  if (*p != '\0') *p++ = '\0';
  state.position = p;
  return token;
}

void MyStrtokReset() {
  state.depth = 0;
  state.failed = false;
}

bool MyStrtokFailed() { return state.failed; }

void MyStrtokFree() {
  if (state.stack) SVG_FREE(state.stack);
  state.stack = nullptr;
  state.depth = 0;
  state.capacity = 0;
  state.failed = false;
  state.position = nullptr;  // it pointed into a text the caller is about to release
}
