/*
 * Checks the driver library where it meets its loader and its host: start and unload, the export
 * table, and the entry points that need no scanner. The DriverTest cases begin with the driver
 * loaded and a fake host that records the calls it receives, so they compare return values,
 * written bytes and that call log. The DriverLoadTest cases begin with an empty platform and do
 * their own loading, because there the load itself is expected to fail. A handle below
 * HINSTANCE_ERROR counts as a failed load throughout.
 */
#include "driver/library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/export_table.h"
#include "tests/fakes/driver_fixture.h"
#include "win16/kernel/local.h"
#include "win16/kernel/module.h"
#include "win16/platform.h"

namespace {

using fakes::DriverTest;

// Looks at what the fixture's load left behind. The local heap has to be set up in the driver's
// own data segment, not in that of its caller.
TEST_F(DriverTest, StartSetsUpTheLocalHeapAndKeepsTheInstance) {
  EXPECT_EQ(win16::LastLocalInit().end, 4096);
  EXPECT_EQ(win16::LastLocalInit().segment, win16::DataSegmentOf(instance));
  EXPECT_EQ(driver::State().instance, instance);
}

// Changes two values and reloads, to show that nothing carries over from one load to the next.
// Clearing the state to zero would not be enough: resetPending, word0 and the scale control's
// maximum all start out nonzero.
TEST_F(DriverTest, EachLoadStartsWithFreshModuleState) {
  driver::CurrentSettings().resolution = 300;
  driver::State().scan.resetPending = false;
  ASSERT_GE(Reload(), HINSTANCE_ERROR);
  EXPECT_EQ(driver::CurrentSettings(), driver::ScanSettings{}) << "settings are all zero after a load";
  EXPECT_TRUE(driver::State().scan.resetPending);
  EXPECT_EQ(driver::State().setupRecord.word0, 0x3000);
  EXPECT_EQ(driver::State().controls.descriptors[driver::kScaleControl].maximum, 1620);
}

// The reason has no effect on the result: each direct call makes one host call and returns 1. The
// log is then cleared, so the single entry at the end can only come from FreeLibrary.
TEST_F(DriverTest, WepTellsTheHostAndReturnsOne) {
  for (INT16 reason : {INT16{0}, INT16{1}, INT16{-7}}) EXPECT_EQ(WEP(reason), 1);
  EXPECT_EQ(host->CallNames(), (std::vector<std::string>{"HOSTEXITDRIVER", "HOSTEXITDRIVER", "HOSTEXITDRIVER"}));
  host->ClearCalls();
  FreeLibrary(instance);
  // The handle is dead after the unload and must not be used again.
  instance = 0;
  EXPECT_EQ(host->CallNames(), std::vector<std::string>{"HOSTEXITDRIVER"}) << "the loader runs WEP at unload";
}

// The name takes 13 bytes, 12 characters and the terminating zero, yet the driver asks for a size
// of at least 15 before it copies. A size of -1 copies nothing, so it is compared as a signed
// number. In every case the host's result comes back unchanged.
TEST_F(DriverTest, ScannerInitCopiesTheNameOnlyIntoBuffersOfFifteenAndMore) {
  struct Case {
    INT16 size;
    bool copied;
  };
  // The size of 80 is larger than the real buffer of 32 bytes. That works because the driver
  // copies the name's 13 bytes and does not fill the rest of the stated size.
  for (const Case c : {Case{14, false}, Case{15, true}, Case{80, true}, Case{-1, false}, Case{0, false}}) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    host->initDriverResult = 77;
    EXPECT_EQ(SCANNERINIT(3, 4, buffer, c.size), 77) << c.size;
    if (c.copied) {
      EXPECT_STREQ(buffer, "DODE DOZ300u") << c.size;
      EXPECT_EQ(buffer[13], '#') << "13 bytes, no more";
    } else {
      EXPECT_EQ(buffer[0], '#') << c.size;
    }
  }
  const auto calls = host->CallsOf("HOSTINITDRIVER");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].args, (std::vector<std::int64_t>{3, 4})) << "host values pass through in order";
  host->initDriverResult = -5;
  // With a null buffer the name is skipped even though the size would allow it, and a negative
  // host result still passes through.
  EXPECT_EQ(SCANNERINIT(1, 2, nullptr, 80), -5);
}

// The filler 0xAB shows which bytes were touched. The call returns 10, the end of the last field
// written, although it leaves offsets 0 to 3 as the caller had them; a caller cannot rely on those
// four.
TEST_F(DriverTest, GetCapsWritesOffsetsFourToNineOnly) {
  BYTE record[16];
  std::memset(record, 0xAB, sizeof record);
  EXPECT_EQ(SCANNERGETCAPS(reinterpret_cast<driver::ScannerCaps*>(record)), 10);
  const BYTE expected[16] = {0xAB, 0xAB, 0xAB, 0xAB, 44, 0, 0, 0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB};
  EXPECT_EQ(std::memcmp(record, expected, sizeof record), 0);
}

TEST_F(DriverTest, EntryPointsThatOnlyReturnZero) {
  for (INT16 v : {INT16{0}, INT16{1}, INT16{-1}, INT16{32767}}) {
    EXPECT_EQ(SCANNERNEXTPASS(v), 0);
    EXPECT_EQ(SCANNERSTOP(v), 0);
  }
  EXPECT_EQ(SCANNERNEXTPAGE(), 0);
  EXPECT_EQ(SCANNERGETALTWINMAX(), 0);
  EXPECT_TRUE(host->calls.empty()) << "they touch nothing";
}

TEST_F(DriverTest, ExportsAreFoundByNameAndOrdinal) {
  for (const win16::ExportEntry& entry : driver::DriverExports()) {
    EXPECT_NE(entry.proc, nullptr) << entry.name;
    EXPECT_EQ(GetProcAddress(instance, entry.name), entry.proc) << entry.name;
    EXPECT_EQ(GetProcAddress(instance, entry.ordinal), entry.proc) << entry.name;
  }
  // Ordinal 37 falls in the gap between 36 and 40, so the lookup has to give null. The WORD type
  // marks the argument as an ordinal, not a name.
  EXPECT_EQ(GetProcAddress(instance, WORD{37}), nullptr);
  EXPECT_EQ(GetProcAddress(instance, WORD{99}), reinterpret_cast<FARPROC>(&WEP));
}

TEST_F(DriverTest, ExportTableHoldsTheSeventeenEntryPointsByNameAndOrdinal) {
  // Every entry point has one fixed ordinal; an export under any other ordinal is a fault.
  const std::map<std::string, WORD> ordinals{
      {"SCANNERINIT", 30},
      {"SCANNERSTART", 31},
      {"SCANNERREAD", 32},
      {"SCANNERNEXTPASS", 33},
      {"SCANNERNEXTPAGE", 34},
      {"SCANNERSTOP", 35},
      {"SCANNEREXIT", 36},
      {"SCANNERRESTORECONFIG", 40},
      {"SCANNERSAVECONFIG", 41},
      {"SCANNERGETINFO", 50},
      {"SCANNERGETCAPS", 51},
      {"SCANNERGETALTWINMAX", 53},
      {"SCANNERSETTINGDLGPROC", 90},
      {"SCANNERSETUPDLGPROC", 91},
      {"MOREDLGPROC", 92},
      {"ABOUTDLGPROC", 93},
      {"WEP", 99},
  };
  std::set<WORD> seen;
  for (const win16::ExportEntry& entry : driver::DriverExports()) {
    // This has to stop the test, because ordinals.at on the next line throws for a name that is
    // not in the map.
    ASSERT_TRUE(ordinals.count(entry.name)) << "unexpected export " << entry.name;
    EXPECT_EQ(entry.ordinal, ordinals.at(entry.name)) << entry.name;
    EXPECT_TRUE(seen.insert(entry.ordinal).second) << "ordinal twice: " << entry.ordinal;
    EXPECT_EQ(entry.resident, std::string(entry.name) == "WEP") << entry.name;
    EXPECT_NE(entry.proc, nullptr) << entry.name;
  }
  EXPECT_EQ(driver::DriverExports().size(), 17u);
  // Every name was found in the map under its own ordinal and no ordinal came twice, so equal
  // sizes mean that no entry is missing.
  EXPECT_EQ(seen.size(), ordinals.size()) << "an entry point is missing";
}

class DriverLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { win16::ResetPlatform(); }
  void TearDown() override { win16::ResetPlatform(); }
};

// Leaves out one ordinal per pass, two from each host module, so each gap alone must be enough to
// make the load fail.
TEST_F(DriverLoadTest, AMissingHostOrdinalFailsTheLoad) {
  const std::pair<const char*, WORD> missing[] = {
      {"TOVRASCA", 10}, {"TOVRASCA", 40}, {"TOVRALIB", 213}, {"TOVRALIB", 31}};
  for (const auto& [module, ordinal] : missing) {
    fakes::FakeHost host;
    host.RegisterWithout(module, ordinal);
    driver::RegisterDriverModule();
    EXPECT_LT(LoadLibrary("DRIVER"), HINSTANCE_ERROR) << module << " " << ordinal;
  }
}

// Breaks one start condition at a time through the loader, then calls LibraryStart directly with
// the same conditions as arguments.
TEST_F(DriverLoadTest, StartRefusesWithoutHeapSegmentOrLocalHeap) {
  fakes::FakeHost host;
  struct Case {
    const char* name;
    bool zeroHeap;
    bool noSegment;
    bool localInitFails;
  };
  for (const Case c : {Case{"zero heap", true, false, false}, Case{"no data segment", false, true, false},
                       Case{"LocalInit fails", false, false, true}}) {
    win16::ModuleImage image = driver::DriverModuleImage();
    if (c.zeroHeap) image.heapSize = 0;
    if (c.noSegment) image.data.base = nullptr;
    // This switch belongs to the platform, not to the image, so it is turned off again at the end
    // of each pass. The direct calls below also depend on that.
    win16::SetLocalInitFails(c.localInitFails);
    win16::RegisterModuleImage(image);
    EXPECT_LT(LoadLibrary("DRIVER"), HINSTANCE_ERROR) << c.name;
    win16::SetLocalInitFails(false);
  }
  // The second argument is the data segment and the third the heap size. The accepted call comes
  // first, which ties the two refusals to the zero in each.
  EXPECT_EQ(driver::LibraryStart(0x1000, 0x107, 4096, ""), TRUE);
  EXPECT_EQ(driver::LibraryStart(0x1000, 0, 4096, ""), FALSE);
  EXPECT_EQ(driver::LibraryStart(0x1000, 0x107, 0, ""), FALSE);
}

}  // namespace
