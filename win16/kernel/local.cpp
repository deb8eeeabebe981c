/*
 * Counts LocalInit calls and keeps the arguments of the latest one, fails on request, and copies
 * strings; it sets no memory aside for a heap.
 */
#include "win16/kernel/local.h"

#include <cstring>

namespace win16 {
namespace {

struct LocalHeapState {
  bool fail = false;
  int calls = 0;
  LocalInitCall last{};
};

LocalHeapState& state() {
  static LocalHeapState instance;
  return instance;
}

}  // namespace

void SetLocalInitFails(bool fail) { state().fail = fail; }
LocalInitCall LastLocalInit() { return state().last; }
int LocalInitCalls() { return state().calls; }
void ResetLocalHeap() { state() = LocalHeapState{}; }

}  // namespace win16

BOOL LocalInit(WORD segment, WORD start, WORD end) {
  auto& s = win16::state();
  ++s.calls;
  s.last = win16::LocalInitCall{segment, start, end};
  // Refused calls are counted and recorded too, because that happens above. An empty range, say
  // start 0x10 and end 0x10, is refused.
  if (s.fail || segment == 0 || end <= start) return FALSE;
  return TRUE;
}

char* lstrcpy(char* destination, const char* source) {
  if (destination == nullptr || source == nullptr) return nullptr;
  return std::strcpy(destination, source);
}
