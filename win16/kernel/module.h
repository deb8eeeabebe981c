// Modules: named images with exports, imports, resources, strings and a data segment, loaded and
// freed by name as the 16-bit loader does.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win16/types.h"

namespace win16 {

struct ExportEntry {
  const char* name;  // also found by name; nullptr for an ordinal-only export
  WORD ordinal;
  FARPROC proc;
  bool resident = false;  // listed among the resident names
};

// An import is bound at load time: the loader stores the export of `module` with `ordinal` in `*slot`.
struct ImportEntry {
  const char* module;
  WORD ordinal;
  FARPROC* slot;
};

struct ResourceEntry {
  WORD type;
  WORD id;
  std::span<const BYTE> bytes;
};

struct StringEntry {
  WORD id;
  const char* text;
};

// The module's automatic data segment. `reset` restores its initial image; the loader calls it at every load.
struct DataSegment {
  void* base = nullptr;
  DWORD size = 0;
  void (*reset)() = nullptr;
};

using LibraryStartProc = BOOL (*)(HINSTANCE instance, WORD dataSegment, WORD heapSize, const char* commandLine);
using LibraryExitProc = INT16 (*)(INT16 reason);

struct ModuleImage {
  std::string name;
  std::string description;
  std::vector<ExportEntry> exports;
  std::vector<ImportEntry> imports;
  std::vector<ResourceEntry> resources;
  std::vector<StringEntry> strings;
  DataSegment data;
  WORD heapSize = 0;
  LibraryStartProc start = nullptr;  // the library start; its exit procedure is the export named "WEP"
};

// A module built as a shared library exports this one symbol beside its entry points; the loader
// calls it for the module's image.
inline constexpr const char* kModuleDescriptorSymbol = "DOZ_MODULE_DESCRIPTOR";
using ModuleDescriptorProc = const ModuleImage* (*)();

// Makes an image loadable under its name (case-insensitive), replacing one of the same name that is not loaded.
void RegisterModuleImage(ModuleImage image);
void UnregisterModuleImage(std::string_view name);
// Drops every image and loaded module; tests call it between cases.
void ResetModules();

// Why the last LoadLibrary that failed did so (the folders searched, a missing import), for messages.
const std::string& LastLoadError();

const ModuleImage* FindLoadedImage(HINSTANCE instance);
const ExportEntry* FindExport(const ModuleImage& image, std::string_view name);
const ExportEntry* FindExport(const ModuleImage& image, WORD ordinal);
WORD DataSegmentOf(HINSTANCE instance);

template <class Proc>
Proc ProcAs(FARPROC proc) {
  return reinterpret_cast<Proc>(proc);
}

}  // namespace win16

// Values below this returned by LoadLibrary are error codes.
constexpr HINSTANCE HINSTANCE_ERROR = 32;
constexpr HINSTANCE LOADERROR_NOT_FOUND = 2;
constexpr HINSTANCE LOADERROR_IMPORT = 11;
constexpr HINSTANCE LOADERROR_START = 20;

HINSTANCE LoadLibrary(const char* name);
void FreeLibrary(HINSTANCE instance);
HMODULE GetModuleHandle(const char* name);
FARPROC GetProcAddress(HINSTANCE instance, const char* name);
FARPROC GetProcAddress(HINSTANCE instance, WORD ordinal);
