/*
 * Checks loading and freeing of modules whose code lives in the test program itself. Two images
 * are registered with the platform, a host with one export and a library that imports it, and the
 * tests then load, look up, read and free them through Win16 calls. The library's start and exit
 * procedures write to globals here, which shows whether and how often the loader ran them. The
 * host must be registered before the library is loaded, since the import is bound during the load.
 */
#include "win16/kernel/module.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "win16/kernel/local.h"
#include "win16/kernel/resource.h"
#include "win16/kernel/selector.h"
#include "win16/platform.h"

namespace {

// A tiny library with a data segment, an import and a start procedure that records what it got.
struct Segment {
  int counter;
};
// The library image points at this object, so Bump and the selector given to Start must both reach
// these same bytes.
Segment gSegment;
struct StartCall {
  HINSTANCE instance;
  WORD dataSegment;
  WORD heapSize;
};
// Gets one entry per run of Start, refused runs included, so its size counts the starts.
std::vector<StartCall> gStarts;
std::vector<INT16> gExits;
// The loader stores the bound import here. SetUp puts it back to null so that a pointer left by an
// earlier test cannot pass for a new binding.
FARPROC gImported = nullptr;

int Answer() { return 42; }
// Returns the value after the increment, so a result of 1 means the data segment was fresh.
int Bump() { return ++gSegment.counter; }
INT16 Exit(INT16 reason) {
  gExits.push_back(reason);
  return 1;
}
// A heap size of 13 is the signal to refuse the load. The call is recorded before the answer is
// given, so a refused start still shows up in gStarts.
BOOL Start(HINSTANCE instance, WORD dataSegment, WORD heapSize, const char*) {
  gStarts.push_back({instance, dataSegment, heapSize});
  return heapSize != 13 ? TRUE : FALSE;
}

const BYTE kBlob[] = {1, 2, 3, 4};

win16::ModuleImage HostImage() {
  win16::ModuleImage image;
  image.name = "HOSTLIB";
  image.exports = {{"ANSWER", 7, reinterpret_cast<FARPROC>(&Answer)}};
  return image;
}

win16::ModuleImage LibraryImage(WORD heapSize = 4096) {
  win16::ModuleImage image;
  image.name = "TESTLIB";
  image.exports = {{"BUMP", 5, reinterpret_cast<FARPROC>(&Bump)}, {"WEP", 99, reinterpret_cast<FARPROC>(&Exit), true}};
  // Imports by ordinal: the 7 must match the export in HostImage, or the load fails.
  image.imports = {{"HOSTLIB", 7, &gImported}};
  image.resources = {{768, 1, kBlob}};
  image.strings = {{1, "Hello"}, {2, ""}};
  // The callback puts the initial data back. Without it the counter would carry over from one load
  // to the next.
  image.data = {&gSegment, sizeof gSegment, [] { gSegment = Segment{}; }};
  image.heapSize = heapSize;
  image.start = &Start;
  return image;
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::ResetPlatform();
    gStarts.clear();
    gExits.clear();
    gImported = nullptr;
  }
  void TearDown() override { win16::ResetPlatform(); }
};

TEST_F(ModuleTest, LoadBindsImportsRunsStartAndFindsExportsByNameAndOrdinal) {
  win16::RegisterModuleImage(HostImage());
  win16::RegisterModuleImage(LibraryImage());
  // The image is registered as TESTLIB, so this also shows that module names match regardless of
  // case.
  const HINSTANCE instance = LoadLibrary("testlib");
  ASSERT_GE(instance, HINSTANCE_ERROR);
  ASSERT_EQ(gStarts.size(), 1u);
  EXPECT_EQ(gStarts[0].instance, instance);
  EXPECT_EQ(gStarts[0].heapSize, 4096);
  EXPECT_NE(gStarts[0].dataSegment, 0);
  // Offset 0 of the selector must lead to the very object the image named, not to a copy, or Bump
  // and far pointers would see different data.
  EXPECT_EQ(win16::ResolveFarAddress(MAKELP(gStarts[0].dataSegment, 0), sizeof(Segment)), &gSegment);
  ASSERT_NE(gImported, nullptr);
  EXPECT_EQ(win16::ProcAs<int (*)()>(gImported)(), 42);
  EXPECT_EQ(GetProcAddress(instance, "BUMP"), GetProcAddress(instance, WORD{5}));
  EXPECT_EQ(GetProcAddress(instance, "NOPE"), nullptr);
  EXPECT_EQ(GetProcAddress(instance, WORD{6}), nullptr);
  EXPECT_EQ(GetModuleHandle("TESTLIB"), instance);
}

TEST_F(ModuleTest, EveryLoadStartsFromTheInitialDataImage) {
  win16::RegisterModuleImage(HostImage());
  win16::RegisterModuleImage(LibraryImage());
  HINSTANCE instance = LoadLibrary("TESTLIB");
  auto bump = win16::ProcAs<int (*)()>(GetProcAddress(instance, "BUMP"));
  bump();
  EXPECT_EQ(bump(), 2);
  FreeLibrary(instance);
  EXPECT_EQ(gExits.size(), 1u) << "WEP runs at the last free";
  EXPECT_EQ(GetModuleHandle("TESTLIB"), 0);
  instance = LoadLibrary("TESTLIB");
  // The procedure address is fetched again because the old one belonged to an instance that has
  // been freed.
  bump = win16::ProcAs<int (*)()>(GetProcAddress(instance, "BUMP"));
  EXPECT_EQ(bump(), 1);
}

TEST_F(ModuleTest, SecondLoadSharesTheInstanceUntilTheLastFree) {
  win16::RegisterModuleImage(HostImage());
  win16::RegisterModuleImage(LibraryImage());
  const HINSTANCE first = LoadLibrary("TESTLIB");
  EXPECT_EQ(LoadLibrary("TESTLIB"), first);
  // The second load only adds a reference: the handle is the same and Start does not run again.
  // Two loads therefore need two frees before the exit procedure runs.
  EXPECT_EQ(gStarts.size(), 1u);
  FreeLibrary(first);
  EXPECT_TRUE(gExits.empty());
  FreeLibrary(first);
  EXPECT_EQ(gExits.size(), 1u);
}

TEST_F(ModuleTest, InstanceHandlesComeRoundWithoutLookingLikeErrorsOrMeetingALoadedModule) {
  win16::RegisterModuleImage(HostImage());
  win16::RegisterModuleImage(LibraryImage());
  // The host stays loaded the whole time, so its handle must never be handed out again.
  const HINSTANCE host = LoadLibrary("HOSTLIB");
  ASSERT_GE(host, HINSTANCE_ERROR);
  for (int i = 0; i < 10000; ++i) {
    const HINSTANCE instance = LoadLibrary("TESTLIB");
    ASSERT_GE(instance, HINSTANCE_ERROR) << "load " << i;
    ASSERT_NE(instance, host) << "load " << i;
    // This drops the last reference, so each pass makes a new instance instead of sharing the old
    // one. The host survives because the test holds a load of its own.
    FreeLibrary(instance);
  }
  EXPECT_EQ(GetModuleHandle("HOSTLIB"), host);
}

TEST_F(ModuleTest, LoadFails) {
  EXPECT_LT(LoadLibrary("NOSUCH"), HINSTANCE_ERROR);
  win16::RegisterModuleImage(LibraryImage());
  EXPECT_LT(LoadLibrary("TESTLIB"), HINSTANCE_ERROR) << "imported module missing";
  win16::ModuleImage host = HostImage();
  // The library asks for ordinal 7, so moving the export to 8 leaves the module present but the
  // import unmatched.
  host.exports[0].ordinal = 8;
  win16::RegisterModuleImage(host);
  EXPECT_LT(LoadLibrary("TESTLIB"), HINSTANCE_ERROR) << "imported ordinal missing";
  // Must be checked before the refused load below, because Start records that call too.
  EXPECT_TRUE(gStarts.empty()) << "start must not run when imports fail";
  win16::RegisterModuleImage(HostImage());
  win16::RegisterModuleImage(LibraryImage(13));
  EXPECT_LT(LoadLibrary("TESTLIB"), HINSTANCE_ERROR) << "start refused";
  EXPECT_EQ(GetModuleHandle("TESTLIB"), 0);
  EXPECT_EQ(GetModuleHandle("HOSTLIB"), 0) << "dependency released again";
}

TEST_F(ModuleTest, ResourcesByTypeAndIdWithInjectedFailures) {
  win16::RegisterModuleImage(HostImage());
  win16::RegisterModuleImage(LibraryImage());
  const HINSTANCE instance = LoadLibrary("TESTLIB");
  // The id comes before the type here, the reverse of the order in the image: the resource is id 1
  // of type 768. These two lookups each get one of the two wrong.
  EXPECT_EQ(FindResource(instance, 2, 768), 0);
  EXPECT_EQ(FindResource(instance, 1, 769), 0);
  const HRSRC found = FindResource(instance, 1, 768);
  ASSERT_NE(found, 0);
  EXPECT_EQ(SizeofResource(instance, found), 4u);
  const HGLOBAL loaded = LoadResource(instance, found);
  ASSERT_NE(loaded, 0);
  const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::memcmp(bytes, kBlob, 4), 0);
  EXPECT_TRUE(UnlockResource(loaded));
  EXPECT_EQ(win16::LoadedResourceCount(), 1);
  EXPECT_TRUE(FreeResource(loaded));
  EXPECT_EQ(win16::LoadedResourceCount(), 0);

  win16::SetResourceFault(win16::ResourceStep::Find, true);
  EXPECT_EQ(FindResource(instance, 1, 768), 0);
  win16::ClearResourceFaults();
  // The handle found earlier is used again, so only the load step is under the fault.
  win16::SetResourceFault(win16::ResourceStep::Load, true);
  EXPECT_EQ(LoadResource(instance, found), 0);
  win16::ClearResourceFaults();
  win16::SetResourceFault(win16::ResourceStep::Lock, true);
  // A lock fault leaves the load itself working, so this handle still has to be freed.
  const HGLOBAL again = LoadResource(instance, found);
  EXPECT_EQ(LockResource(again), nullptr);
  FreeResource(again);
}

TEST_F(ModuleTest, LoadStringCopiesAtMostSizeMinusOne) {
  win16::RegisterModuleImage(HostImage());
  win16::RegisterModuleImage(LibraryImage());
  const HINSTANCE instance = LoadLibrary("TESTLIB");
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(LoadString(instance, 1, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "Hello");
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(LoadString(instance, 1, buffer, 4), 3);
  EXPECT_STREQ(buffer, "Hel");
  // Size 4 leaves room for "Hel" and its NUL in bytes 0 to 3, so byte 4 must keep its filler.
  EXPECT_EQ(buffer[4], '#');
  // No string has id 3. The result is 0, and the buffer still becomes an empty string instead of
  // keeping old text.
  EXPECT_EQ(LoadString(instance, 3, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(LoadString(instance, 1, buffer, 0), 0);
}

TEST_F(ModuleTest, LocalInitRecordsAndCanFail) {
  EXPECT_TRUE(LocalInit(0x107, 0, 4096));
  EXPECT_EQ(win16::LastLocalInit().end, 4096);
  EXPECT_FALSE(LocalInit(0, 0, 4096));
  win16::SetLocalInitFails(true);
  EXPECT_FALSE(LocalInit(0x107, 0, 4096));
}

}  // namespace
