/*
 * Checks how the driver reads its identity resource into a DriverIdentity record and how it sets a
 * dialog's caption. The helpers build a binary resource field by field, and the fixture swaps it
 * into the DRIVER module image, which means freeing the library, registering the changed image and
 * loading it again. Each load test then calls LoadDriverIdentity and compares the record,
 * including the bytes behind the texts and the count of resources still loaded. The caption test
 * goes another way: it runs a modal dialog under scripted input and reads the window text while
 * the dialog is open.
 */
#include "driver/settings/identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver/data_segment.h"
#include "driver/library.h"
#include "tests/fakes/driver_fixture.h"
#include "win16/kernel/module.h"
#include "win16/kernel/resource.h"
#include "win16/messages.h"
#include "win16/user/input.h"
#include "win16/user/user.h"

namespace {

using driver::DriverIdentity;

// The numbers are named after their byte offset in the resource, since the record orders them
// differently. The defaults equal the values expected of the module's own resource, so one set of
// checks serves both.
struct IdentityFields {
  DWORD at16 = 0x00010000;
  DWORD at20 = 3;
  DWORD at24 = 0x28CE4811;
  DWORD at28 = 1;
  DWORD at32 = 1;
  DWORD at36 = 1;
  std::string description = "DODE DOZ300U Scanner Driver";  // written as is, NUL padding after it
  std::string version = "1.00.003";
};

// Copies the value in the machine's own byte order and works at unaligned offsets. Nothing checks
// the bounds: offset + 4 must not exceed bytes.size().
void PutDword(std::vector<BYTE>& bytes, std::size_t offset, DWORD value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Copies at most the field's width and adds no terminator. A text as long as the field therefore
// leaves it without a NUL, which some cases need, and NULs inside the text are copied because
// text.size() counts them.
void PutText(std::vector<BYTE>& bytes, std::size_t offset, std::size_t field, const std::string& text) {
  std::memcpy(bytes.data() + offset, text.data(), std::min(text.size(), field));
}

// Returns a resource of exactly size bytes. A size below 144 gives a truncated resource whose
// remaining bytes are the same as in the full one.
std::vector<BYTE> IdentityResource(const IdentityFields& f, std::size_t size = 144) {
  // The buffer is built with at least 144 bytes whatever size was asked for, because the writes
  // below use fixed offsets up to 120 + 24 = 144. The resize at the end makes the cut.
  std::vector<BYTE> bytes(std::max<std::size_t>(size, 144), 0);
  std::memcpy(bytes.data() + 0, "TOVR", 4);  // 0: magic
  PutDword(bytes, 4, 0x31415926);            // 4
  const WORD words8[4] = {0, 1, 4, 0};       // 8: four words
  std::memcpy(bytes.data() + 8, words8, sizeof words8);
  PutDword(bytes, 16, f.at16);                       // 16: number1
  PutDword(bytes, 20, f.at20);                       // 20: number2
  PutDword(bytes, 24, f.at24);                       // 24: number3
  PutDword(bytes, 28, f.at28);                       // 28: number5
  PutDword(bytes, 32, f.at32);                       // 32: number6
  PutDword(bytes, 36, f.at36);                       // 36: number4
  const WORD words40[8] = {0, 3, 3, 0, 0, 3, 0, 0};  // 40: eight words
  std::memcpy(bytes.data() + 40, words40, sizeof words40);
  PutText(bytes, 56, 64, f.description);  // 56: description, 64 bytes
  PutText(bytes, 120, 24, f.version);     // 120: version, 24 bytes
  bytes.resize(size);
  return bytes;
}

// DRIVER loaded with an identity resource of the test's own in place of the module's.
class IdentityTest : public fakes::DriverTest {
 protected:
  // The bytes move into the fixture, so they outlive this call and stay in place until the next
  // load. The change remains in force for the rest of the test.
  void LoadWithResource(std::vector<BYTE> bytes) {
    resource = std::move(bytes);
    win16::ModuleImage image = driver::DriverModuleImage();
    // The module's own entry must go first, or two entries would share the same type and id and
    // the lookup could find the wrong one.
    std::erase_if(image.resources, [](const win16::ResourceEntry& e) {
      return e.type == driver::kIdentityResourceType && e.id == driver::kIdentityResourceId;
    });
    image.resources.push_back({driver::kIdentityResourceType, driver::kIdentityResourceId, resource});
    Replace(std::move(image));
  }

  // Removes each entry of the identity type, whatever its id, so that the lookup has nothing to
  // find.
  void LoadWithoutResource() {
    win16::ModuleImage image = driver::DriverModuleImage();
    std::erase_if(image.resources,
                  [](const win16::ResourceEntry& e) { return e.type == driver::kIdentityResourceType; });
    Replace(std::move(image));
  }

  // The order matters: the old instance is freed first, then the image is registered, and
  // LoadLibrary picks it up by name. The fixture's instance is updated because later dialogs are
  // opened with it.
  void Replace(win16::ModuleImage image) {
    FreeLibrary(instance);
    win16::RegisterModuleImage(std::move(image));
    instance = LoadLibrary("DRIVER");
    // LoadLibrary reports failure as a value below HINSTANCE_ERROR. A failed assertion here
    // returns from this helper alone, not from the test that called it.
    ASSERT_GE(instance, HINSTANCE_ERROR);
  }

  std::vector<BYTE> resource;
};

TEST_F(IdentityTest, TheRecordHoldsTheResourceValues) {
  // The module's own resource has to come first, because LoadWithResource replaces it and nothing
  // in the loop puts it back.
  for (const bool modulesOwn : {true, false}) {
    SCOPED_TRACE(modulesOwn ? "the module's own resource" : "a resource built from the layout");
    if (!modulesOwn) LoadWithResource(IdentityResource({}));
    DriverIdentity identity{};
    ASSERT_EQ(driver::LoadDriverIdentity(identity), 1);
    EXPECT_EQ(identity.number1, 0x00010000u);
    EXPECT_EQ(identity.number2, 3u);
    EXPECT_EQ(identity.number3, 0x28CE4811u);
    EXPECT_EQ(identity.number4, 1u);
    EXPECT_EQ(identity.number5, 1u);
    EXPECT_EQ(identity.number6, 1u);
    EXPECT_STREQ(identity.description, "DODE DOZ300U Scanner Driver");
    EXPECT_STREQ(identity.version, "1.00.003");
    EXPECT_EQ(win16::LoadedResourceCount(), 0) << "the loaded resource is freed again";
  }
}

TEST_F(IdentityTest, FourthNumberComesFromOffset36FifthFrom28SixthFrom32) {
  // By default these three fields are all 1, which would hide a mix-up, so each gets a value that
  // spells its own offset.
  IdentityFields fields;
  fields.at28 = 0x28282828;
  fields.at32 = 0x32323232;
  fields.at36 = 0x36363636;
  LoadWithResource(IdentityResource(fields));
  DriverIdentity identity{};
  ASSERT_EQ(driver::LoadDriverIdentity(identity), 1);
  EXPECT_EQ(identity.number4, 0x36363636u);
  EXPECT_EQ(identity.number5, 0x28282828u);
  EXPECT_EQ(identity.number6, 0x32323232u);
}

TEST_F(IdentityTest, TextsStopAtTheirNulAndNeverLeaveTheirFields) {
  struct Case {
    const char* name;
    std::string description;
    std::string version;
    std::string expectedDescription;
    std::string expectedVersion;
  };
  // Texts with an inner NUL are given an explicit length, since a plain literal would end at the
  // NUL: "Scanner" is 7 bytes, the NUL 1 and "JUNK" 4, which makes 12.
  const Case cases[] = {
      {"bytes after the NUL", std::string("Scanner\0JUNK", 12), std::string("2.01\0XYZ", 8), "Scanner", "2.01"},
      // A field without any NUL: the description is cut to 63, the version (24 bytes in the
      // resource, 20 in the record) to 19 characters.
      {"no NUL in the field", std::string(64, 'D'), std::string(24, 'V'), std::string(63, 'D'), std::string(19, 'V')},
      {"longest that fits", std::string(63, 'd'), std::string(19, 'v'), std::string(63, 'd'), std::string(19, 'v')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdentityFields fields;
    fields.description = c.description;
    fields.version = c.version;
    LoadWithResource(IdentityResource(fields));
    DriverIdentity identity;
    // Filling the record with '#' makes sure that the zeros checked below were written by the load
    // and were not there before.
    std::memset(&identity, '#', sizeof identity);
    ASSERT_EQ(driver::LoadDriverIdentity(identity), 1);
    // strnlen keeps the read inside the field even if the load should leave it without a
    // terminator.
    EXPECT_EQ(std::string(identity.description, strnlen(identity.description, 64)), c.expectedDescription);
    EXPECT_EQ(std::string(identity.version, strnlen(identity.version, 20)), c.expectedVersion);
    // The whole rest of the field must be zero, not just one terminator. For "Scanner" that is
    // bytes 7 to 63, so the "JUNK" behind the NUL must not reach the record.
    for (std::size_t i = c.expectedDescription.size(); i < sizeof identity.description; ++i)
      ASSERT_EQ(identity.description[i], '\0') << "description byte " << i;
    for (std::size_t i = c.expectedVersion.size(); i < sizeof identity.version; ++i)
      ASSERT_EQ(identity.version[i], '\0') << "version byte " << i;
  }
}

TEST_F(IdentityTest, AResourceShorterThanTheRecordIsNotReadPastItsEnd) {
  // Only the first 100 bytes exist: the description is cut where the resource ends and the
  // version, wholly beyond it, is empty.
  IdentityFields fields;
  fields.description = std::string(64, 'D');
  // The description starts at offset 56, so 100 - 56 = 44 of its characters remain. The version
  // would start at 120.
  LoadWithResource(IdentityResource(fields, 100));
  DriverIdentity identity{};
  ASSERT_EQ(driver::LoadDriverIdentity(identity), 1);
  EXPECT_EQ(std::string(identity.description), std::string(44, 'D'));
  EXPECT_STREQ(identity.version, "");
  // Offset 36 lies within the 100 bytes, so the numbers are still read although the texts are cut.
  EXPECT_EQ(identity.number4, 1u);
}

TEST_F(IdentityTest, FindLoadOrLockFailureGivesZeroAndLeavesNothingLoaded) {
  struct Case {
    const char* name;
    bool removeResource;
    std::optional<win16::ResourceStep> fault;
  };
  const Case cases[] = {
      {"resource missing", true, std::nullopt},
      {"find fails", false, win16::ResourceStep::Find},
      {"load fails", false, win16::ResourceStep::Load},
      {"lock fails", false, win16::ResourceStep::Lock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.removeResource) {
      LoadWithoutResource();
    } else {
      LoadWithResource(IdentityResource({}));
    }
    // The fault is set after the library has been loaded again, so it acts on LoadDriverIdentity
    // and not on the reload.
    if (c.fault) win16::SetResourceFault(*c.fault, true);
    DriverIdentity identity{};
    // A marker in the record shows that a failed load leaves the caller's data as it was instead
    // of clearing it.
    std::strcpy(identity.version, "old");
    EXPECT_EQ(driver::LoadDriverIdentity(identity), 0);
    EXPECT_STREQ(identity.version, "old") << "the record is not filled";
    EXPECT_EQ(identity.number1, 0u);
    EXPECT_EQ(win16::LoadedResourceCount(), 0) << "a loaded resource is freed even when the lock fails";
    // Without this a fault would last into the next case and stop it at an earlier step than the
    // one it is meant to test.
    win16::ClearResourceFaults();
  }
}

// Gives the dialog the driver's caption as the settings dialog does at its start.
BOOL CaptionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) driver::SetDriverCaption(dialog);
  if (message == WM_COMMAND && wParam == IDOK) EndDialog(dialog, 1);
  return message == WM_INITDIALOG || message == WM_COMMAND;
}

// DialogBox does not return until the dialog ends, so the caption has to be read by a script step
// while the window exists. The step stores it in a local by reference, and the click on OK then
// ends the dialog.
std::string CaptionUnderScript(HINSTANCE instance) {
  std::string caption;
  win16::ScriptInput script{win16::Expect([&] {
                              char text[200] = {};
                              GetWindowText(win16::ActiveModalWindow(), text, sizeof text);
                              caption = text;
                            }),
                            win16::Click(IDOK)};
  win16::ScopedInputSource input(&script);
  DialogBox(instance, driver::kAboutDialogId, 0, &CaptionDialogProc);
  // Unplayed steps would mean that the dialog ended early and the caption may never have been
  // read.
  EXPECT_TRUE(script.Done());
  return caption;
}

// The caption comes from the module's string 1 and not from the identity record, which is why it
// has a small "u" where the identity description has "DOZ300U".
TEST_F(IdentityTest, CaptionIsTheDriverTitleOfAtMost63Characters) {
  EXPECT_EQ(CaptionUnderScript(instance), "DODE DOZ300u Scanner Driver");

  // Declared before the image so that the pointer given to the string entry stays valid through
  // the reload and the second caption check.
  const std::string longTitle(100, 'T');
  win16::ModuleImage image = driver::DriverModuleImage();
  for (win16::StringEntry& entry : image.strings) {
    if (entry.id == 1) entry.text = longTitle.c_str();
  }
  Replace(std::move(image));
  EXPECT_EQ(CaptionUnderScript(instance), std::string(63, 'T'));
}

}  // namespace
