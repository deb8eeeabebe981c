// A module kept in a shared library of its own (libLIBMOD.so), for the loader's tests: one export,
// one import from the test's host module, a data segment that counts calls.
#include "win16/kernel/module.h"

namespace {

struct Segment {
  int calls;
};
Segment gSegment;
FARPROC gHostAnswer = nullptr;

int Count() { return ++gSegment.calls; }
int AskHost() { return win16::ProcAs<int (*)()>(gHostAnswer)(); }

win16::ModuleImage Image() {
  win16::ModuleImage image;
  image.name = "LIBMOD";
  image.exports = {{"COUNT", 1, reinterpret_cast<FARPROC>(&Count)},
                   {"ASKHOST", 2, reinterpret_cast<FARPROC>(&AskHost)}};
  image.imports = {{"LIBHOST", 7, &gHostAnswer}};
  image.data = win16::DataSegment{&gSegment, sizeof gSegment, [] { gSegment = Segment{}; }};
  image.heapSize = 256;
  return image;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const win16::ModuleImage* DOZ_MODULE_DESCRIPTOR() {
  static const win16::ModuleImage image = Image();
  return &image;
}
