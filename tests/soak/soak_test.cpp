// Many scans and hardware dialogs against the in-process scanner, with random settings and random
// faults, one driver loaded for the whole run as a long-lived host keeps it. After each session:
// the session ended within its deadline, every message was the driver's own under its caption and
// the fault's message was among them, a failed scan left no file behind, no file descriptor was
// left open, and a clean scanner scans again over the same channel. Leaks are the sanitizer
// build's to find.
//
// DOZ_SOAK_ITERATIONS sets the number of sessions (20 by default), DOZ_SOAK_SEED the seed (random
// by default, printed either way), DOZ_SOAK_REPORT a file that receives the report as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/devices/emulator_device.h"
#include "app/record/settings_record.h"
#include "app/session/dialog_script.h"
#include "driver/abi.h"
#include "host/files/settings_store.h"
#include "host/modules/host_library.h"
#include "host/session/host_session.h"
#include "scanner/emulator_options.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/module.h"
#include "win16/kernel/resource.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/platform.h"
#include "win16/user/message_box.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace {

using namespace std::chrono_literals;

using driver::kClearErrorButton;
using driver::kHardwareInfoDialogId;
using driver::kSettingsDialogId;
// One allowance covers a whole session: the planned scan or dialog and the follow-up scan after
// it, since the watchdog is armed once before both.
constexpr auto kSessionDeadline = 60s;

// MakePlan turns each value except kNone into one setting of scanner::Faults, and
// ExpectedScanMessage says what a scan must then show. A new value needs both, a name in FaultName
// and an entry in kFaults.
enum class Fault { kNone, kErrorStatus, kPaperJam, kHardwareFailure, kMissingAnswer, kShortLine, kHangUp, kSlowLines };

// The names are also the keys of the tally's maps, so two faults that shared a name would be
// counted as one in the report.
const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kNone:
      return "none";
    case Fault::kErrorStatus:
      return "error status";
    case Fault::kPaperJam:
      return "paper jam";
    case Fault::kHardwareFailure:
      return "hardware failure";
    case Fault::kMissingAnswer:
      return "missing answer";
    case Fault::kShortLine:
      return "short line";
    case Fault::kHangUp:
      return "hang-up";
    case Fault::kSlowLines:
      return "slow lines";
  }
  return "?";
}

// MakePlan picks evenly by index, so about one session in eight runs without a fault. A fault left
// out here is never injected.
constexpr Fault kFaults[] = {Fault::kNone,          Fault::kErrorStatus, Fault::kPaperJam, Fault::kHardwareFailure,
                             Fault::kMissingAnswer, Fault::kShortLine,   Fault::kHangUp,   Fault::kSlowLines};

// What one session is given.
struct Plan {
  bool hardwareDialog = false;
  Fault fault = Fault::kNone;
  std::string detail;       // which command, inquiry or line
  std::int64_t line = 0;    // the line (from 0) at which a line fault strikes
  // Stays 0 for every other fault.
  int silentParameter = 0;  // kMissingAnswer
  app::SettingsRecord settings{};
  std::string model;
  host::ImageFormat format = host::ImageFormat::kPng;
  int retries = 0;  // message boxes answered Retry before Cancel
  scanner::EmulatorOptions options;
};

// Each entry has to be one that ParseFailingCommand accepts, because MakePlan dereferences its
// result directly.
const char* const kFailingCommands[] = {"aX", "aY", "aP", "aQ", "aT", "aI", "aM", "aL", "aK"};
// ExpectedScanMessage expects a message for 3 and 1025 and a successful scan for the others. A
// number added here counts as harmless until it gets a case there.
const int kSilentParameters[] = {3, 257, 1025, 10323, 10310};

// Every choice comes from the one generator in a fixed order, which is what lets a seed repeat a
// run. Adding, removing or moving a draw changes the rest of this plan and all later ones. The
// standard leaves the distribution's algorithm open, so a seed need not give the same plans with
// another standard library.
Plan MakePlan(std::mt19937& random) {
  // Both ends are included, hence the "size - 1" where an array is indexed.
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  Plan plan;
  plan.hardwareDialog = pick(0, 5) == 0;
  plan.fault = kFaults[pick(0, static_cast<int>(std::size(kFaults)) - 1)];
  plan.model = pick(0, 1) ? "9195A" : "7000C";
  // Three sessions in four answer no box with Retry; the others do so once or twice.
  plan.retries = pick(0, 3) == 0 ? pick(1, 2) : 0;

  app::SettingsRecord& s = plan.settings;
  s = app::DefaultSettingsRecord();
  static const INT16 kResolutions[] = {50, 75, 100, 150, 200, 300};
  s.mode = static_cast<INT16>(pick(0, 5));
  s.resolution = kResolutions[pick(0, 5)];
  // One scan in three gets a scale from 50 to 200; the rest stay at 100.
  s.scale = static_cast<INT16>(pick(0, 2) == 0 ? pick(50, 200) : 100);
  s.brightness = static_cast<INT16>(pick(-127, 127));
  s.contrast = static_cast<INT16>(pick(-127, 127));
  s.autoBackground = static_cast<INT16>(pick(0, 1));
  s.inverse = static_cast<INT16>(pick(0, 1));
  s.mirror = static_cast<INT16>(pick(0, 1));
  s.left = static_cast<INT16>(pick(0, 1000));
  s.top = static_cast<INT16>(pick(0, 2000));
  // Right and bottom are offsets from left and top, so the window is never empty or reversed. The
  // largest values, 1000 + 762 = 1762 and 2000 + 635 = 2635, fit an INT16.
  s.right = static_cast<INT16>(s.left + pick(254, 762));
  s.bottom = static_cast<INT16>(s.top + pick(254, 635));
  // Relies on the formats having the values 0 to 2, as does the table of extensions in RunScan.
  plan.format = static_cast<host::ImageFormat>(pick(0, 2));

  plan.options.model = plan.model;
  scanner::Faults& f = plan.options.faults;
  // Drawn for every plan, even when the fault has no use for a line.
  plan.line = pick(0, 60);
  switch (plan.fault) {
    case Fault::kNone:
      break;
    case Fault::kErrorStatus: {
      plan.detail = kFailingCommands[pick(0, static_cast<int>(std::size(kFailingCommands)) - 1)];
      f.failingCommands.push_back(*scanner::ParseFailingCommand(plan.detail));
      break;
    }
    case Fault::kPaperJam:
      f.paperJamAfterLines = plan.line;
      break;
    case Fault::kHardwareFailure:
      f.hardwareFailureAfterLines = plan.line;
      break;
    case Fault::kMissingAnswer:
      plan.silentParameter = kSilentParameters[pick(0, static_cast<int>(std::size(kSilentParameters)) - 1)];
      plan.detail = "parameter " + std::to_string(plan.silentParameter);
      f.silentInquiries.insert(plan.silentParameter);
      break;
    case Fault::kShortLine:
      f.shortLine = plan.line + 1;
      break;
    case Fault::kHangUp:
      f.hangUpAfterLines = plan.line;
      break;
    case Fault::kSlowLines:
      // Few lines, so that a slow line costs the run seconds, not minutes.
      s.resolution = 50;
      f.lineDelay = 1ms;
      break;
  }
  if (plan.detail.empty() && plan.fault != Fault::kNone && plan.fault != Fault::kSlowLines) {
    plan.detail = "line " + std::to_string(plan.line);
  }
  return plan;
}

std::string Configuration(const app::SettingsRecord& settings) { return app::EncodeConfiguration(settings); }

// The count includes the descriptor the iterator itself holds on the directory. It is there in
// every call, so it cancels out when two counts are compared.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Ends the process when a session outlives its deadline: a hang is a failure the test cannot
// otherwise report.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  // The lock is released before the join, because Watch needs the mutex to see stop_ and leave its
  // loop. Destroying the thread object without joining it would terminate the process.
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Arming again replaces the name and starts a full new deadline; all three fields change under
  // the lock, so Watch never pairs a new deadline with an old name.
  void Arm(std::string what) {
    std::lock_guard lock(mutex_);
    what_ = std::move(what);
    deadline_ = std::chrono::steady_clock::now() + kSessionDeadline;
    armed_ = true;
    wake_.notify_all();
  }
  // Needs no wake-up: Watch reads armed_ afresh under the lock before it looks at the deadline.
  void Disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
  }

 private:
  // Holds the mutex except while wait_for sleeps, which is when Arm and Disarm get in. The
  // deadline is checked at least about every 100 ms, so a hang is noticed shortly after it passes,
  // and a spurious wake-up merely causes one more check.
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (armed_ && std::chrono::steady_clock::now() > deadline_) {
        std::fprintf(stderr, "soak: %s did not end within %lld s\n", what_.c_str(),
                     static_cast<long long>(kSessionDeadline.count()));
        // The stuck thread cannot be unwound from here, so neither the report nor TearDown runs
        // and the temporary folder stays behind.
        std::abort();
      }
      wake_.wait_for(lock, 100ms);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool armed_ = false;
  bool stop_ = false;
  std::string what_;
  std::chrono::steady_clock::time_point deadline_;
  // Must stay the last member: members are initialised in the order of declaration, and the thread
  // uses all the others as soon as it starts.
  std::thread thread_;
};

struct Tally {
  int scans = 0;
  int written = 0;
  int failedWithMessage = 0;
  int dialogs = 0;
  int followUps = 0;
  // Counts scan and dialog sessions alike, including those with the fault "none".
  std::map<std::string, int> faults;
  // Filled before the follow-up scan, whose boxes are therefore not in it. A box shown again after
  // Retry counts again.
  std::map<std::string, int> messages;
  // A fault struck while lines were due, yet the image was written and nothing was said.
  std::map<std::string, int> unreported;
  // Counts sessions, not single checks: a session with three failed expectations adds one.
  int checkFailures = 0;
};

// Holds what stays the same for the whole run: the loaded driver, the scanner it talks to, the
// scan folder and the sets of texts and captions its boxes may carry. The test changes the
// scanner's faults, the box log and retriesLeft from session to session.
class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::ResetPlatform();
    win16::ResetWindows();
    host::ResetSession();
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/doz-soak-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    auto store = std::make_shared<host::SettingsStore>((dir / "settings.json").string());
    store->SetWarningSink([](const std::string&) {});
    host::Session().store = store;

    scanner = std::make_shared<app::EmulatorDevice>();
    // The driver reaches the emulator through this device name, while the fixture keeps its own
    // pointer to the same object to power-cycle it and to count its open handles.
    win16::MapDeviceToBackend("_DIRUV", scanner);
    host::RegisterHostModules();
    instance = LoadLibrary("DRIVER");
    // LoadLibrary reports a failure as a value below HINSTANCE_ERROR, not only as 0. TearDown
    // makes the same comparison before it frees the driver.
    ASSERT_GE(instance, HINSTANCE_ERROR);
    host::Session().driver = instance;
    using InitProc = driver::entry::SCANNERINIT::Proc;
    char name[80] = {};
    win16::ProcAs<InitProc>(GetProcAddress(instance, "SCANNERINIT"))(0, 0, name, sizeof name);
    // Collects the driver's own strings, both end ids included, as the list of permitted box
    // texts. Boxes are compared with them in full, so the buffer has to hold the longest string
    // whole.
    for (UINT id = driver::kFirstString; id <= driver::kLastString; ++id) {
      char text[80] = {};
      if (LoadString(instance, id, text, sizeof text) > 0) driverTexts.insert(text);
    }
    captions = {"DODE DOZ300u", "DODE DOZ300u Scanner Driver"};
    win16::SetMessageBoxAnswerer([this](const win16::MessageBoxRecord& box) {
      // The low four bits of the style select the set of buttons, so icon and default-button flags
      // do not matter. With two retries left, the first two Retry/Cancel boxes get Retry and the
      // third gets the default answer; boxes with other buttons use up no retry.
      if (retriesLeft > 0 && (box.style & 0x0F) == MB_RETRYCANCEL) {
        --retriesLeft;
        return IDRETRY;
      }
      return win16::DefaultAnswer(box.style);
    });
  }

  // Also runs when an assertion ended SetUp early; instance is then still 0 or an error value and
  // nothing is freed.
  void TearDown() override {
    if (instance >= HINSTANCE_ERROR) FreeLibrary(instance);
    host::ResetSession();
    win16::ResetWindows();
    win16::ResetPlatform();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  void Restore(const app::SettingsRecord& settings) {
    char buffer[80] = {};
    // copy adds no terminator. At most 64 of the 80 zeroed bytes are filled, so the string the
    // driver receives always ends in a zero.
    Configuration(settings).copy(buffer, 64);
    using RestoreProc = driver::entry::SCANNERRESTORECONFIG::Proc;
    win16::ProcAs<RestoreProc>(GetProcAddress(instance, "SCANNERRESTORECONFIG"))(buffer);
  }

  // The settings dialog with Scan pressed, as the command line scans. Returns the path asked for.
  std::string RunScan(const app::SettingsRecord& settings, host::ImageFormat format, int number) {
    // Indexed by the value of the format, so the order must follow that of host::ImageFormat.
    static const char* const kExtensions[] = {".png", ".tif", ".pnm"};
    // A session's follow-up scan uses the same number and may get the same path, which is why the
    // test removes each written image before going on.
    std::string path = (dir / ("scan-" + std::to_string(number) + kExtensions[static_cast<int>(format)])).string();
    host::Session().scanTarget = host::ScanTarget{path, format};
    // Without this, a dialog that ended without scanning would leave the previous session's
    // outcome to be taken for its own.
    host::Session().lastScan.reset();
    Restore(settings);
    WORD resultWord = 0;
    // The driver gets its result word as a far address, which needs a selector. The word lives on
    // this stack frame, so the selector is given up before returning, after the dialog has closed.
    const WORD selector = win16::RegisterSegment(&resultWord, sizeof resultWord);
    {
      app::DialogScript script(kSettingsDialogId, {win16::Click(IDOK)});
      // Declared after the script and so destroyed before it; the input source never refers to a
      // script that is gone.
      win16::ScopedInputSource input(&script);
      // The dialog is modal: the call returns once the scripted click has been handled and the
      // dialog has ended, so the caller can read lastScan straight away.
      DialogBoxParam(instance, kSettingsDialogId, 0,
                     win16::ProcAs<DLGPROC>(GetProcAddress(instance, "SCANNERSETTINGDLGPROC")),
                     static_cast<LPARAM>(win16::FarAddressOf(selector, &resultWord)));
    }
    win16::UnregisterSegment(selector);
    return path;
  }

  // Returns nothing to judge. The session is checked through the boxes it logged, the handles and
  // the descriptors.
  void RunHardwareDialog() {
    driver::SetupRequest request{};
    const WORD selector = win16::RegisterSegment(&request, sizeof request);
    {
      app::DialogScript script(kHardwareInfoDialogId, {win16::Click(kClearErrorButton), win16::Click(IDOK)});
      win16::ScopedInputSource input(&script);
      DialogBoxParam(instance, kHardwareInfoDialogId, 0,
                     win16::ProcAs<DLGPROC>(GetProcAddress(instance, "SCANNERSETUPDLGPROC")),
                     static_cast<LPARAM>(win16::FarAddressOf(selector, &request)));
    }
    win16::UnregisterSegment(selector);
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : win16::MessageBoxLog()) texts.push_back(box.text);
    return texts;
  }

  // Compares whole texts; a box that merely contains the text does not count.
  bool Saw(const std::string& text) const {
    const auto texts = BoxTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // Files in the scan folder other than the settings: a failed scan must leave none.
  std::vector<std::string> StrayFiles(const std::set<std::string>& keep) const {
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      // The prefix match also passes over names such as "settings.json.tmp". The entries of keep
      // are full paths, not bare names.
      if (name.rfind("settings.json", 0) == 0 || keep.contains(entry.path().string())) continue;
      stray.push_back(name);
    }
    return stray;
  }

  // The message that the fault must have produced in a scan, or empty when the scan must succeed;
  // nullopt when the fault may or may not touch this scan.
  static std::optional<std::string> ExpectedScanMessage(const Plan& plan, std::int64_t lines) {
    switch (plan.fault) {
      case Fault::kNone:
      case Fault::kSlowLines:
        return std::string();
      case Fault::kErrorStatus:
        return std::string("Error setting scan parameters.");
      case Fault::kMissingAnswer:
        if (plan.silentParameter == 3) return std::string("Scanner is Not Ready");
        if (plan.silentParameter == 1025) return std::string("Error reading Inquire data.");
        // Without a status or a range the driver goes on with its defaults.
        return std::string();
      case Fault::kShortLine:
      case Fault::kHangUp:
        // Zero lines also stands for a scan that left no outcome, and then it cannot be told
        // whether the fault's line was reached.
        if (lines == 0) return std::nullopt;
        return plan.line < lines ? std::string("Error reading Image data.") : std::string();
      case Fault::kPaperJam:
      case Fault::kHardwareFailure:
        if (lines == 0) return std::nullopt;
        // Within the image both outcomes are accepted. Past its end the result is an optional
        // holding an empty string, which means "must succeed" and is not the same as nullopt.
        return plan.line < lines ? std::nullopt : std::optional<std::string>(std::string());
    }
    return std::nullopt;
  }

  std::filesystem::path dir;
  std::shared_ptr<app::EmulatorDevice> scanner;
  HINSTANCE instance = 0;
  std::set<std::string> driverTexts;
  std::set<std::string> captions;
  // Set before each session and counted down by the answerer installed in SetUp.
  int retriesLeft = 0;
};

// Gives the fallback for a variable that is unset, empty, negative or followed by other
// characters: "12x" stops at the x and is refused. "0" is accepted, and as the iteration count it
// runs no session.
long EnvironmentNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return (end != nullptr && *end == '\0' && value >= 0) ? value : fallback;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kBuild =
    "address and undefined-behaviour sanitizers; leaks are checked when the run ends, and a leak fails it";
#else
constexpr const char* kBuild = "no sanitizers";
#endif

std::string Report(const Tally& t, unsigned seed, long iterations, double seconds) {
  std::ostringstream out;
  out << "# Fault soak\n\n"
      << "Built with " << kBuild << ".\n\n"
      << "Seed " << seed << ", " << iterations << " sessions in " << static_cast<long>(seconds) << " s ("
      << "`DOZ_SOAK_ITERATIONS=" << iterations << " DOZ_SOAK_SEED=" << seed << " soak_tests` repeats it).\n\n"
      << "| Count | |\n|---|---|\n"
      << "| scans | " << t.scans << " |\n"
      << "| images written | " << t.written << " |\n"
      << "| scans failed with the driver's message | " << t.failedWithMessage << " |\n"
      << "| hardware information dialogs | " << t.dialogs << " |\n"
      << "| follow-up scans on a clean scanner | " << t.followUps << " |\n"
      << "| failed checks | " << t.checkFailures << " |\n\n"
      << "Faults injected:\n\n| Fault | Sessions |\n|---|---|\n";
  for (const auto& [name, count] : t.faults) out << "| " << name << " | " << count << " |\n";
  out << "\nMessages shown:\n\n| Message | Times |\n|---|---|\n";
  for (const auto& [text, count] : t.messages) out << "| " << text << " | " << count << " |\n";
  out << "\nFaults that struck while lines were due and still gave a written image without a message "
         "(the scanner stopped sending; the driver takes a silent end of data as the end of the image):\n\n"
      << "| Fault | Scans |\n|---|---|\n";
  // Keeps a row in the table when there is nothing to list.
  if (t.unreported.empty()) out << "| none | 0 |\n";
  for (const auto& [name, count] : t.unreported) out << "| " << name << " | " << count << " |\n";
  return out.str();
}

TEST_F(SoakTest, ScansAndDialogsSurviveRandomFaults) {
  const long iterations = EnvironmentNumber("DOZ_SOAK_ITERATIONS", 20);
  // The mask keeps a random seed within 31 bits, so it is never negative and EnvironmentNumber
  // accepts it when it is passed back to repeat the run.
  const unsigned seed =
      static_cast<unsigned>(EnvironmentNumber("DOZ_SOAK_SEED", static_cast<long>(std::random_device{}() & 0x7FFFFFFF)));
  // std::endl flushes the seed before the first session, so it is known even if the watchdog
  // aborts the process.
  std::cout << "soak: seed " << seed << ", " << iterations << " sessions" << std::endl;
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);
  Tally tally;
  Watchdog watchdog;
  const auto started = std::chrono::steady_clock::now();

  // The checks inside are all EXPECTs, so a failed session is recorded and the run goes on to the
  // next.
  for (long i = 0; i < iterations; ++i) {
    const Plan plan = MakePlan(random);
    std::ostringstream name;
    name << "session " << i << " (seed " << seed << "): " << (plan.hardwareDialog ? "hardware dialog" : "scan")
         << ", fault " << FaultName(plan.fault) << (plan.detail.empty() ? "" : " at " + plan.detail) << ", mode "
         << plan.settings.mode << ", " << plan.settings.resolution << " dpi, model " << plan.model;
    SCOPED_TRACE(name.str());
    // Compared again at the end of the session to see whether any check in it failed.
    const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    ++tally.faults[FaultName(plan.fault)];

    // Taken before the session touches the scanner and compared after the follow-up scan, so a
    // descriptor left open by either shows up.
    const int descriptors = OpenDescriptors();
    scanner->PowerCycle(plan.options);
    win16::ClearMessageBoxLog();
    retriesLeft = plan.retries;
    watchdog.Arm(name.str());

    if (plan.hardwareDialog) {
      ++tally.dialogs;
      RunHardwareDialog();
    } else {
      ++tally.scans;
      const std::string path = RunScan(plan.settings, plan.format, static_cast<int>(i));
      const std::optional<host::ScanOutcome> outcome = host::Session().lastScan;
      const bool written = outcome && outcome->result == host::kScanWritten;
      const std::int64_t lines = outcome ? outcome->descriptor.height : 0;
      if (written) {
        ++tally.written;
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << "a written scan has its file";
        // Clears the way for the check below, which then expects the folder to hold nothing but
        // the settings.
        std::filesystem::remove(path);
      } else {
        EXPECT_FALSE(std::filesystem::exists(path)) << "a failed scan leaves no file";
        if (!win16::MessageBoxLog().empty()) ++tally.failedWithMessage;
      }
      EXPECT_EQ(StrayFiles({}), std::vector<std::string>{}) << "nothing half-written is left";

      const std::optional<std::string> expected = ExpectedScanMessage(plan, lines);
      // Three cases: an empty text demands a written image and no box at all, a text demands that
      // box and no image, and nullopt demands neither and only feeds the tally.
      if (expected && expected->empty()) {
        EXPECT_TRUE(written) << (outcome ? outcome->reason : "no scan ran");
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
      } else if (expected) {
        EXPECT_FALSE(written) << "a scan that met a fault is not reported as written";
        EXPECT_TRUE(Saw(*expected)) << "expected the message \"" << *expected << "\"";
      } else if (written && win16::MessageBoxLog().empty() && plan.line < lines) {
        ++tally.unreported[FaultName(plan.fault)];
      }
    }
    // Applies to dialog sessions as well, for which it is the only check on messages.
    for (const auto& box : win16::MessageBoxLog()) {
      ++tally.messages[box.text];
      EXPECT_TRUE(driverTexts.contains(box.text)) << "not a message of the driver: " << box.text;
      EXPECT_TRUE(captions.contains(box.caption)) << "not the driver's caption: " << box.caption;
    }

    // The same channel, a clean scanner: the next scan works whatever the last one met.
    if (plan.fault != Fault::kNone) {
      ++tally.followUps;
      scanner->PowerCycle({});
      win16::ClearMessageBoxLog();
      // A retry the planned session did not use must not carry over into this scan.
      retriesLeft = 0;
      app::SettingsRecord small = app::DefaultSettingsRecord();
      small.resolution = 50;
      small.right = 254;
      small.bottom = 254;
      const std::string path = RunScan(small, host::ImageFormat::kPnm, static_cast<int>(i));
      const auto& outcome = host::Session().lastScan;
      EXPECT_TRUE(outcome && outcome->result == host::kScanWritten)
          << "follow-up scan: " << (outcome ? outcome->reason : "did not run");
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{}) << "follow-up scan";
      std::filesystem::remove(path);
    }
    // Comes after the follow-up scan so that a hang there is caught too.
    watchdog.Disarm();
    EXPECT_EQ(scanner->openHandles(), 0) << "the channel is closed between sessions";
    EXPECT_EQ(OpenDescriptors(), descriptors) << "file descriptors left open";
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failuresBefore) {
      ++tally.checkFailures;
    }
  }

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string report = Report(tally, seed, iterations, seconds);
  std::cout << report;
  if (const char* path = std::getenv("DOZ_SOAK_REPORT"); path != nullptr && *path != '\0') {
    // Replaces an existing file; the temporary stream is flushed and closed at the end of the
    // statement.
    std::ofstream(path) << report;
  }
  EXPECT_EQ(tally.checkFailures, 0);
}

}  // namespace
