// Writes the linker version script of libDRIVER.so from the export list, so the shared library
// exports exactly the module's entry points and its descriptor, and nothing else.
#include <cstdio>

#include "driver/abi.h"
#include "win16/kernel/module.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs("{\n  global:\n", out);
#define DRIVER_VERSION_SCRIPT_ENTRY(name, ordinal, resident, result, parameters) std::fputs("    " #name ";\n", out);
  DRIVER_EXPORT_LIST(DRIVER_VERSION_SCRIPT_ENTRY)
#undef DRIVER_VERSION_SCRIPT_ENTRY
  std::fprintf(out, "    %s;\n  local: *;\n};\n", win16::kModuleDescriptorSymbol);
  return std::fclose(out) == 0 ? 0 : 1;
}
