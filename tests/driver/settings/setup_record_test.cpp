/*
 * Checks the exchange of the seven-byte setup record between driver and host. A test plays the
 * host: it fills a request in a registered segment, has TakeSetupRequest copy it into the driver's
 * state, loads the record stored for the model, and saves it again. The outcome is read from the
 * fake host's call log as "name = digits" and from the request block itself. The record persists
 * in the driver between loads, so the order of calls within a test affects what is saved.
 */
#include "driver/settings/setup_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "driver/data_segment.h"
#include "tests/fakes/driver_fixture.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"

namespace {

using driver::SetupRequest;
using fakes::DriverTest;

// The host's request record with guard bytes on either side, registered as a segment of its own.
struct HostRequest {
  std::array<BYTE, 8> before;
  SetupRequest request;
  std::array<BYTE, 8> after;
};

class SetupRecordTest : public DriverTest {
 protected:
  // The base set-up runs first. The block is then filled with 0xEE and the request alone is
  // zeroed, so a stray write shows in the guards. The segment covers just the request, so the
  // guards lie outside what the selector can address.
  void SetUp() override {
    DriverTest::SetUp();
    std::memset(&block, 0xEE, sizeof block);
    std::memset(&block.request, 0, sizeof block.request);
    selector = win16::RegisterSegment(&block.request, sizeof block.request);
    ASSERT_NE(selector, 0);
  }

  FARADDR RequestAddress() const { return win16::FarAddressOf(selector, &block.request); }

  // What the dialog's initialisation and its OK button do with the record.
  INT16 LoadAndSave(const char* modelName) {
    // Clearing the field first keeps the tail of a longer earlier name from showing behind a
    // shorter one.
    std::memset(block.request.modelName, 0, sizeof block.request.modelName);
    std::memcpy(block.request.modelName, modelName, std::min(std::strlen(modelName), sizeof block.request.modelName));
    driver::TakeSetupRequest(RequestAddress());
    // The name passed is the driver's own copy of the request, not the host's block, so an empty
    // copy selects the driver's default name.
    const INT16 named = driver::LoadSetupRecord(driver::State().setupDialog.requestCopy.modelName);
    driver::SaveSetupRecord();
    return named;
  }

  // Gives the last write as model name and hex digits. "(none)" keeps a missing write from being
  // read out of an empty list and makes the comparison fail plainly.
  std::string LastWrite() const {
    const auto writes = host->CallsOf("HOSTWRITESETUP");
    return writes.empty() ? "(none)" : writes.back().texts[0] + " = " + writes.back().texts[1];
  }

  HostRequest block{};
  WORD selector = 0;
};

TEST_F(SetupRecordTest, LoadsAndSavesBackWhatIsStoredOrTheDefault) {
  struct Case {
    const char* name;
    const char* modelName;
    const char* storedUnderDriverName;  // nullptr: nothing stored
    INT16 named;
    const char* saved;
  };
  // With no model and nothing stored, the record's first byte is saved as 02, but a stored record
  // takes precedence over it. "0030" supplies two bytes, and each of the other five is decoded
  // from a pair of NULs to D0.
  const Case cases[] = {
      {"named model, nothing stored", "DODE DOZ300u", nullptr, 1, "DODE DOZ300u = 00300000000000"},
      {"no model, nothing stored", "", nullptr, 0, "DODE DOZ300u = 02000000000000"},
      {"no model, stored word wins over the 2", "", "00300000000000", 0, "DODE DOZ300u = 00300000000000"},
      {"stored byte 4 survives the round trip", "DODE DOZ300u", "00300000010000", 1, "DODE DOZ300u = 00300000010000"},
      {"lower-case digits decode by character code", "DODE DOZ300u", "0a300000000000", 1,
       "DODE DOZ300u = 2A300000000000"},
      {"short stored text decodes from NULs after its end", "DODE DOZ300u", "0030", 1, "DODE DOZ300u = 0030D0D0D0D0D0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh load resets the driver's record. Otherwise a case with nothing stored would inherit
    // what the case before it left behind.
    ASSERT_GE(Reload(), HINSTANCE_ERROR);
    host->storedSetups.clear();
    host->ClearCalls();
    if (c.storedUnderDriverName) host->storedSetups["DODE DOZ300u"] = c.storedUnderDriverName;
    EXPECT_EQ(LoadAndSave(c.modelName), c.named);
    EXPECT_EQ(LastWrite(), c.saved);
    const auto reads = host->CallsOf("HOSTREADSETUP");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].args[0], 80) << "buffer size handed to the host";
  }
}

TEST_F(SetupRecordTest, ShortStoredTextNeverDecodesStaleBytes) {
  // A long text first leaves its digits in the stack area that the next load reuses.
  host->storedSetups["DODE DOZ300u"] = "11111111111111";
  // The first call matters just for what it leaves behind. After it "22" must give one byte 22 and
  // six of D0, with no 11 from the earlier text.
  LoadAndSave("DODE DOZ300u");
  host->storedSetups["DODE DOZ300u"] = "22";
  LoadAndSave("DODE DOZ300u");
  EXPECT_EQ(LastWrite(), "DODE DOZ300u = 22D0D0D0D0D0D0");
}

TEST_F(SetupRecordTest, AModelWithNothingStoredInheritsTheLastRecordWithByte4Cleared) {
  // Bytes are counted from 0, so byte 4 of this record is 05. It is the one that becomes 00 when
  // Model B takes the record over.
  host->storedSetups["Model A"] = "0102030405060B";
  LoadAndSave("Model A");
  LoadAndSave("Model B");
  EXPECT_EQ(LastWrite(), "Model B = 0102030400060B");
  EXPECT_EQ(host->storedSetups["Model B"], "0102030400060B");
}

TEST_F(SetupRecordTest, SaveGivesTheHostItsRequestBackWithTheFilledInName) {
  // A value other than 0 or 1 shows that the field comes back as the host set it.
  block.request.showDialog = 7;
  LoadAndSave("");
  EXPECT_STREQ(block.request.modelName, "DODE DOZ300u");
  EXPECT_EQ(block.request.showDialog, 7);
  for (BYTE b : block.before) EXPECT_EQ(b, 0xEE);
  for (BYTE b : block.after) EXPECT_EQ(b, 0xEE);
}

TEST_F(SetupRecordTest, AFifteenCharacterNameFillsTheFieldAndStaysInIt) {
  LoadAndSave("ABCDEFGHIJKLMNO");
  EXPECT_EQ(LastWrite(), "ABCDEFGHIJKLMNO = 00300000000000");
  // Fifteen characters and the NUL make up the 16-byte field exactly, and the comparison by length
  // includes that NUL.
  EXPECT_EQ(std::string(block.request.modelName, 16), std::string("ABCDEFGHIJKLMNO\0", 16));
  for (BYTE b : block.after) EXPECT_EQ(b, 0xEE);
}

TEST_F(SetupRecordTest, ARequestAddressThatDoesNotResolveIsNeitherReadNorWritten) {
  // The block holds a real name, so a driver that read it in spite of the bad address would be
  // noticed by the name it uses.
  std::strcpy(block.request.modelName, "Host Model");
  const HostRequest untouched = block;
  // Offset 4 puts the last bytes of the record past the end of the host's block.
  const FARADDR straddling = MAKELP(selector, 4);
  // Three ways to fail: a valid selector with too little room behind the offset, a null address,
  // and a selector value other than the registered one.
  for (FARADDR address : {straddling, FARADDR{0}, MAKELP(static_cast<WORD>(selector + 8), 0)}) {
    SCOPED_TRACE(address);
    driver::TakeSetupRequest(address);
    EXPECT_EQ(driver::State().setupDialog.requestCopy.modelName[0], '\0') << "read as a request naming no model";
    EXPECT_EQ(driver::LoadSetupRecord(driver::State().setupDialog.requestCopy.modelName), 0);
    driver::SaveSetupRecord();
    EXPECT_EQ(LastWrite(), "DODE DOZ300u = 02000000000000") << "the record is still stored";
    // Comparing the whole block covers the request and both guards at once.
    EXPECT_EQ(std::memcmp(&block, &untouched, sizeof block), 0);
  }
}

}  // namespace
