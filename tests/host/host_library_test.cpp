// The eighteen operations as DRIVER reaches them, and the page window and default dialog
// processing on the driver's own settings dialog.
#include "host/modules/host_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "driver/abi.h"
#include "host/session/geometry.h"
#include "host/session/host_session.h"
#include "tests/fakes/fake_scan_driver.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/temp_dir.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/platform.h"
#include "win16/user/input.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace host {
namespace {

using driver::kImageSizeText;
using driver::kPageFrame;
using driver::kPageSizeCombo;
using driver::kParametersCombo;
using driver::kRemoveParametersButton;
using driver::kSaveParametersButton;
using driver::kSettingsDialogId;
using fakes::FakeScanDriver;
using fakes::TempDir;

// What the settings dialog keeps in the driver's data segment: the params, the settings they
// point into and the page-size table.
struct DriverSide {
  PageWindowParams params;
  // Sixteen words reached through far addresses in params, so a test changes a setting by writing
  // its word here.
  INT16 settings[16];
  PageSizeEntry table[3];
  INT16 resultWord;
};

// Indexes into DriverSide::settings. kLeft starts four adjacent words, left, top, right and
// bottom, which SettingsRect copies out as one rectangle.
enum SettingsWord { kPageIndex = 2, kBitsPerPixel = 3, kScale = 5, kResolution = 6, kLeft = 12 };

// Gives each test a fresh platform, window set and session, with a settings file of its own and
// the driver's data registered as a segment. The operations take far addresses, so the data they
// read or write must lie inside a registered segment such as this one.
class HostLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::ResetPlatform();
    win16::ResetWindows();
    ResetSession();
    Session().store = std::make_shared<SettingsStore>(dir.File("settings.json"));
    std::memset(&side, 0, sizeof side);
    // Has to follow ResetPlatform and come before the first use of Far, which builds its addresses
    // from this selector.
    selector = win16::RegisterSegment(&side, sizeof side);
    const INT16 defaults[16] = {0x3000, 100, 0, 1, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 2159, 3556};
    std::memcpy(side.settings, defaults, sizeof defaults);
    const PageSizeEntry table[3] = {{"A4", 2100, 2960}, {"Executive", 1840, 2660}, {"Letter", 2100, 2790}};
    std::memcpy(side.table, table, sizeof table);
    // Far addresses point at the live words of side.settings rather than at copies; the 3 near the
    // end matches the number of entries in the page-size table that follows it.
    side.params = PageWindowParams{2159,
                                   0,
                                   3556,
                                   2896,
                                   10000,
                                   10000,
                                   Far(&side.settings[kLeft]),
                                   Far(&side.settings[kResolution]),
                                   Far(&side.settings[kScale]),
                                   Far(&side.settings[kBitsPerPixel]),
                                   Far(&side.settings[kPageIndex]),
                                   0,
                                   16,
                                   0,
                                   3,
                                   Far(&side.table[0])};
  }
  void TearDown() override {
    win16::ResetWindows();
    win16::ResetPlatform();
    ResetSession();
  }

  // The pointer must lie within side, the memory that the selector was registered for.
  FARADDR Far(const void* p) const { return win16::FarAddressOf(selector, p); }
  PageRect SettingsRect() const {
    PageRect r;
    std::memcpy(&r, &side.settings[kLeft], sizeof r);
    return r;
  }

  TempDir dir;
  DriverSide side;
  WORD selector = 0;
};

// The driver's imports bind against these modules, so an ordinal that moves breaks its loading.
// The modules have to be registered before the first LoadLibrary.
TEST_F(HostLibraryTest, EveryOperationSitsAtItsOrdinalAndTheDriverLoadsAgainstThem) {
  RegisterHostModules();
  const struct {
    const char* module;
    WORD ordinal;
    const char* name;
  } exports[] = {
      {"TOVRASCA", 10, "HOSTSCAN"},         {"TOVRASCA", 11, "HOSTPRESCAN"},      {"TOVRASCA", 12, "HOSTUPDATEPAGE"},
      {"TOVRASCA", 20, "HOSTCREATEPAGE"},   {"TOVRASCA", 21, "HOSTGETRECT"},      {"TOVRASCA", 22, "HOSTSETRECT"},
      {"TOVRASCA", 26, "HOSTINITDRIVER"},   {"TOVRASCA", 30, "HOSTRECTTOPIXELS"}, {"TOVRASCA", 32, "HOSTWRITESETUP"},
      {"TOVRASCA", 33, "HOSTREADSETUP"},    {"TOVRASCA", 34, "HOSTEXITDRIVER"},   {"TOVRASCA", 40, "HOSTDEFDLGPROC"},
      {"TOVRALIB", 30, "HOSTSTRTOL"},       {"TOVRALIB", 31, "HOSTATOI"},         {"TOVRALIB", 62, "HOSTFITWINDOW"},
      {"TOVRALIB", 152, "HOSTDECORATEDLG"}, {"TOVRALIB", 153, "HOSTRELEASEDLG"},  {"TOVRALIB", 213, "HOSTBYTESPERLINE"},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    const HINSTANCE instance = LoadLibrary(e.module);
    ASSERT_GE(instance, HINSTANCE_ERROR);
    const FARPROC byOrdinal = GetProcAddress(instance, e.ordinal);
    // Needed beside the comparison below: two failed lookups would both be null and so compare
    // equal.
    EXPECT_NE(byOrdinal, nullptr);
    EXPECT_EQ(byOrdinal, GetProcAddress(instance, e.name));
  }
  // libDRIVER.so, as dozscan loads it.
  EXPECT_GE(LoadLibrary(driver::kModuleName), HINSTANCE_ERROR) << "every import of the driver binds";
}

TEST_F(HostLibraryTest, RectToPixelsReadsResolutionAndScaleThroughThePageParams) {
  const INT16 rect[4] = {100, 200, 1100, 1200};
  INT16 pixels[4] = {};
  HOSTRECTTOPIXELS(pixels, rect);  // no page window yet: 100 dpi, 100 %
  EXPECT_EQ(pixels[2], 39 + 393);

  Session().page.params = Far(&side.params);
  side.settings[kResolution] = 300;
  side.settings[kScale] = 50;
  // Both settings were changed after the params address was stored, so they must be read at the
  // call. At 300 dpi and 50 %, left 100 is 283 units and 58 pixels, the width 1000 is 2835 units
  // and 590 pixels, and the right edge lands on 648.
  HOSTRECTTOPIXELS(pixels, rect);
  const PageRect expected = RectToPixels({100, 200, 1100, 1200}, 300, 50);
  EXPECT_EQ(pixels[0], expected.left);
  EXPECT_EQ(pixels[1], expected.top);
  EXPECT_EQ(pixels[2], expected.right);
  EXPECT_EQ(pixels[3], expected.bottom);
  EXPECT_EQ(HOSTBYTESPERLINE(850, 1, 0), 108);
  EXPECT_EQ(HOSTATOI("-20"), -20);
}

TEST_F(HostLibraryTest, SetupTextsAreStoredByModelAndCopiedWithinTheBuffer) {
  char buffer[80];
  EXPECT_EQ(HOSTREADSETUP("DODE DOZ300u", buffer, 80), 0);
  EXPECT_EQ(HOSTWRITESETUP("DODE DOZ300u", "0030"), 1);
  // The filler makes a byte that the read leaves untouched visible in the comparison of the whole
  // buffer.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(HOSTREADSETUP("DODE DOZ300u", buffer, 80), 1);
  // The driver decodes 14 digits whatever is stored: what follows a short text is NUL, not stale.
  EXPECT_EQ(std::string(buffer, 80), "0030" + std::string(76, '\0'));

  EXPECT_EQ(HOSTWRITESETUP("DODE DOZ300u", "00300000000000"), 1);
  EXPECT_EQ(HOSTREADSETUP("DODE DOZ300u", buffer, 80), 1);
  EXPECT_STREQ(buffer, "00300000000000");
  // A second store opened on the same file finds the text, so the write has reached the file and
  // not just the session's store.
  EXPECT_EQ(SettingsStore(dir.File("settings.json")).ReadSetup("DODE DOZ300u"), "00300000000000");

  char small[6];
  std::memset(small, '#', sizeof small);
  // A size of 5 has room for four characters and the NUL; the sixth byte is a sentinel just behind
  // the stated size.
  EXPECT_EQ(HOSTREADSETUP("DODE DOZ300u", small, 5), 1);
  EXPECT_STREQ(small, "0030");
  EXPECT_EQ(small[5], '#') << "nothing past the given size";

  // A model name that fills its 16-byte field has no NUL of its own.
  char model[17];
  // Copies A to Q, 17 characters without a NUL. The host must stop after 16, so the text is stored
  // under the name ending in P and the Q is ignored.
  std::memcpy(model, "ABCDEFGHIJKLMNOPQRS", 17);
  HOSTWRITESETUP(model, "x");
  EXPECT_EQ(SettingsStore(dir.File("settings.json")).ReadSetup("ABCDEFGHIJKLMNOP"), "x");

  // Without a store a read reports 0, the same as for a model with nothing saved.
  Session().store.reset();
  EXPECT_EQ(HOSTREADSETUP("DODE DOZ300u", buffer, 80), 0);
}

TEST_F(HostLibraryTest, TheSelectionMovesBetweenSettingsAndPageWindow) {
  INT16 target[4] = {1, 2, 3, 4};
  const WORD targetSelector = win16::RegisterSegment(target, sizeof target);
  // A refused read must also leave the caller's rectangle alone, which the next line checks by its
  // old first word.
  EXPECT_EQ(HOSTGETRECT(win16::FarAddressOf(targetSelector, target)), 0) << "no selection yet";
  EXPECT_EQ(target[0], 1);

  side.settings[kLeft] = 50;
  EXPECT_EQ(HOSTSETRECT(Far(&side.settings[kLeft])), 1);
  EXPECT_EQ(HOSTGETRECT(win16::FarAddressOf(targetSelector, target)), 1);
  EXPECT_EQ(target[0], 50);
  EXPECT_EQ(target[3], 3556);
  // No segment was registered under selector 0x4242, so the address cannot be resolved.
  EXPECT_EQ(HOSTGETRECT(MAKELP(0x4242, 0)), 0) << "a bad far address reaches nothing";
  // The address itself is valid, but it lies at offset 6 of an 8-byte segment: two bytes remain
  // where a rectangle needs eight. The whole extent has to be checked, not just its start.
  EXPECT_EQ(HOSTSETRECT(win16::FarAddressOf(targetSelector, &target[3])), 0) << "a rectangle past its segment";
}

// An exception of the host's own code never reaches the driver: every operation, as the driver
// finds it in the module, ends it with the operation's failure result.
TEST_F(HostLibraryTest, AnExceptionInsideAnOperationBecomesItsFailureAtTheModule) {
  RegisterHostModules();
  const HINSTANCE scanLibrary = LoadLibrary(kScanLibraryName);
  ASSERT_GE(scanLibrary, HINSTANCE_ERROR);
  // HOSTSETRECT runs this callback when it sets the selection, which puts the exception inside the
  // operation.
  Session().selectionChanged = [] { throw std::runtime_error("the page could not follow"); };
  using SetRect = INT16 (*)(FARADDR);
  // The call goes through the exported address, as the driver's would, instead of naming
  // HOSTSETRECT directly. The cast must match the operation's real signature, since GetProcAddress
  // returns an untyped procedure.
  auto* setRect = reinterpret_cast<SetRect>(GetProcAddress(scanLibrary, "HOSTSETRECT"));
  ASSERT_NE(setRect, nullptr);
  // Starts at a value other than the failure result, so the 0 checked below can only have come
  // from the call.
  INT16 result = -1;
  EXPECT_NO_THROW(result = setRect(Far(&side.settings[kLeft])));
  EXPECT_EQ(result, 0);
}

// Runs the driver's settings dialog with a fake scan driver behind it. RunDialog feeds scripted
// input to a modal dialog whose Procedure creates the page window and passes messages to the
// host's default processing.
class PageWindowTest : public HostLibraryTest {
 protected:
  void SetUp() override {
    // The base has to go first: it resets the platform and session that the following lines fill,
    // and registers the segment that Far needs.
    HostLibraryTest::SetUp();
    RegisterHostModules();
    instance = fakes::LoadFakeScanDriver(driver, true);
    ASSERT_GE(instance, HINSTANCE_ERROR);
    Session().driver = instance;
    gParams = Far(&side.params);
    gRect = Far(&side.settings[kLeft]);
  }

  // Stands in for the driver's procedure: creates the page and hands every message on.
  static BOOL Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The page is created first, then given its selection, and the update comes last so that the
    // size text is computed from both. The message still goes on to HOSTDEFDLGPROC afterwards.
    if (message == WM_INITDIALOG) {
      HOSTCREATEPAGE(dialog, gParams);
      HOSTSETRECT(gRect);
      HOSTUPDATEPAGE(dialog);
    }
    return HOSTDEFDLGPROC(dialog, message, wParam, lParam);
  }

  // DialogBoxParam returns only when the dialog has ended, so a script must finish with a click
  // that ends it, and checks on live controls belong in Expect steps. The script is declared
  // before the scoped source and therefore outlives it.
  INT16 RunDialog(std::initializer_list<win16::ScriptInput::Step> steps) {
    win16::ScriptInput script(steps);
    win16::ScopedInputSource input(&script);
    return DialogBoxParam(instance, kSettingsDialogId, 0, &Procedure, 0);
  }

  std::string Text(HWND dialog, INT16 id) {
    char buffer[128] = {};
    GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return buffer;
  }
  std::vector<std::string> Items(HWND dialog, INT16 id) {
    std::vector<std::string> items;
    const LRESULT count = SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, LPARAM{0});
    for (LRESULT i = 0; i < count; ++i) {
      // CB_GETLBTEXT is given no buffer size, so entries used in these tests must stay below 64
      // characters.
      char buffer[64] = {};
      SendDlgItemMessage(dialog, id, CB_GETLBTEXT, WPARAM(i), buffer);
      items.push_back(buffer);
    }
    return items;
  }

  // Static because Procedure is a plain callback without access to the fixture; SetUp refreshes
  // both addresses for each test.
  static inline FARADDR gParams = 0;
  static inline FARADDR gRect = 0;
  FakeScanDriver driver;
  HINSTANCE instance = 0;
};

TEST_F(PageWindowTest, ShowsTheSelectionAndServesThePageSizes) {
  HWND seen = 0;
  const INT16 result = RunDialog({
      win16::Expect([&] {
        const HWND dialog = win16::ActiveModalWindow();
        // Kept for the later steps, which run in lambdas of their own while the same dialog is
        // still open.
        seen = dialog;
        const HWND page = Session().page.window;
        ASSERT_NE(page, 0);
        EXPECT_EQ(GetParent(page), GetDlgItem(dialog, kPageFrame)) << "the page lives in its frame";
        EXPECT_EQ(win16::GetWindowData(page), Session().preview) << "the preview stays with the page window";
        EXPECT_EQ(Text(dialog, kImageSizeText), "850 x 1400 pixels, 151200 bytes");
        EXPECT_EQ(Items(dialog, kPageSizeCombo), (std::vector<std::string>{"A4", "Executive", "Letter"}));
        EXPECT_EQ(SendDlgItemMessage(dialog, kPageSizeCombo, CB_GETCURSEL, 0, LPARAM{0}), 0);
      }),
      win16::Pick(kPageSizeCombo, 2),
      win16::Expect([&] {
        // Picking Letter stores its index and writes its size into the selection. With left and
        // top at 0, the right and bottom edges equal the table's 2100 and 2790.
        EXPECT_EQ(side.settings[kPageIndex], 2);
        const PageRect r = SettingsRect();
        EXPECT_EQ(r.right, 2100);
        EXPECT_EQ(r.bottom, 2790);
        // 2100 tenths are 5953 units and 826 pixels, 2790 are 7909 units and 1098 pixels; a line
        // of 826 bits takes 104 bytes, and 104 x 1098 is 114192.
        EXPECT_EQ(Text(seen, kImageSizeText), "826 x 1098 pixels, 114192 bytes");
        side.settings[kResolution] = 300;
        side.settings[kBitsPerPixel] = 8;
        // The settings were written behind the host's back, so the text follows only once the page
        // is told to update.
        HOSTUPDATEPAGE(seen);
        EXPECT_EQ(Text(seen, kImageSizeText), "2480 x 3295 pixels, 8171600 bytes");
      }),
      win16::Click(IDCANCEL),
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Session().page.window, 0) << "the page window went with the dialog";
  EXPECT_EQ(RunDialog({win16::Click(IDOK)}), 1) << "Scan ends the dialog too";
}

TEST_F(PageWindowTest, ParameterSetsAreSavedRestoredAndRemoved) {
  // Answers the question for a name at once, so that the scripted dialog does not wait for a user.
  Session().askParameterSetName = [] { return std::optional<std::string>("Letter gray"); };
  driver.configToSave = "003064000000010000006400640000000000000000000000000000006F08E40D";
  HWND dialog = 0;
  RunDialog({
      win16::Expect([&] {
        dialog = win16::ActiveModalWindow();
        EXPECT_TRUE(Items(dialog, kParametersCombo).empty());
      }),
      win16::Click(kSaveParametersButton),
      win16::Expect([&] {
        EXPECT_EQ(driver.saveCalls, (std::vector<std::pair<int, int>>{{0, 0}}));
        EXPECT_EQ(Items(dialog, kParametersCombo), std::vector<std::string>{"Letter gray"});
        // The stored text must be exactly what the driver produced, because picking the set hands
        // that same text back to it.
        EXPECT_EQ(Session().store->ReadParameterSet("Letter gray"), driver.configToSave);
      }),
      win16::Pick(kParametersCombo, 0),
      win16::Expect([&] { EXPECT_EQ(driver.restored, std::vector<std::string>{driver.configToSave}); }),
      win16::Click(kRemoveParametersButton),
      win16::Expect([&] {
        // Removal has to reach both the list on screen and the store; otherwise the set would
        // return with the next dialog.
        EXPECT_TRUE(Items(dialog, kParametersCombo).empty());
        EXPECT_TRUE(Session().store->ParameterSetNames().empty());
      }),
      win16::Click(IDCANCEL),
  });
}

TEST_F(PageWindowTest, AStoredSetThatIsNotSixtyFourDigitsIsNeverHandedToTheDriver) {
  // Written straight to the store before the dialog opens, so the list offers it as entry 0 and
  // the pick really reaches the length check.
  Session().store->WriteParameterSet("short", "0030");
  RunDialog({win16::Pick(kParametersCombo, 0), win16::Click(IDCANCEL)});
  EXPECT_TRUE(driver.restored.empty());
}

TEST_F(HostLibraryTest, ScanWritesTheImageAndPrescanFillsThePreview) {
  FakeScanDriver driver;
  driver.width = 30;
  driver.height = 12;
  Session().driver = fakes::LoadFakeScanDriver(driver);
  Session().page.params = Far(&side.params);
  side.settings[kResolution] = 300;
  side.settings[kScale] = 50;
  const FARADDR word = Far(&side.resultWord);

  // The result word is cleared as well, so the driver sees the failure both in the return value
  // and through its far address.
  EXPECT_EQ(HOSTSCAN(0, word), kScanAborted) << "no output file given";
  EXPECT_EQ(side.resultWord, 0);

  Session().scanTarget = ScanTarget{dir.File("scan.png"), ImageFormat::kPng};
  EXPECT_EQ(HOSTSCAN(0, word), kScanWritten);
  EXPECT_EQ(side.resultWord, 1);
  const fakes::ReadImage image = fakes::ReadPng(dir.File("scan.png"));
  EXPECT_EQ(image.width, 30);
  // 300 dpi at 50 % is 150. PNG stores whole pixels per metre, and 150 dpi is about 5905.5 of
  // them, so the value read back cannot be exact.
  EXPECT_NEAR(image.dpi, 150, 0.05) << "resolution times scale";

  // The failure comes with the image partly read, three lines into twelve, when output has already
  // been started; the target gets a new name so that the earlier scan.png cannot confuse the check
  // for a leftover file.
  driver.failReadAtLine = 3;
  Session().scanTarget = ScanTarget{dir.File("failed.png"), ImageFormat::kPng};
  EXPECT_EQ(HOSTSCAN(0, word), kScanAborted);
  EXPECT_FALSE(std::filesystem::exists(dir.File("failed.png")));
  // An assertion rather than an expectation, because the next line dereferences the optional.
  ASSERT_TRUE(Session().lastScan.has_value());
  EXPECT_FALSE(Session().lastScan->reason.empty());

  // A negative line matches no read, so the fake driver delivers whole images again for the
  // prescan.
  driver.failReadAtLine = -1;
  EXPECT_EQ(HOSTPRESCAN(0), kScanWritten);
  EXPECT_EQ(Session().preview->width, 30);
  EXPECT_EQ(Session().preview->height, 12);
}

}  // namespace
}  // namespace host
