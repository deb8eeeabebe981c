#include "app/cli/option_listing.h"

#include <optional>
#include <string>
#include <vector>

#include "app/devices/reply_faults.h"
#include "app/options/processing_options.h"
#include "app/record/option_ranges.h"
#include "app/record/settings_record.h"
#include "app/session/command_support.h"
#include "app/session/message_policy.h"
#include "app/session/stop_signals.h"
#include "driver/abi.h"
#include "host/session/host_session.h"
#include "host/session/page_params.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/messages.h"
#include "win16/user/input.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace app {
namespace {

using driver::kAutoBackgroundCheckBox;
using driver::kBrightnessBar;
using driver::kBrightnessEdit;
using driver::kContrastBar;
using driver::kContrastEdit;
using driver::kInverseCheckBox;
using driver::kMirrorCheckBox;
using driver::kMoreButton;
using driver::kResolutionBar;
using driver::kResolutionEdit;
using driver::kScaleBar;
using driver::kScaleEdit;
using driver::kScanModeCombo;

struct Range {
  INT16 lowest = 0;
  INT16 highest = 0;
  std::string value;  // as the dialog shows it
};

// What the driver's dialogs show once they have bound the settings to the scanner's ranges.
struct DialogReading {
  bool settingsRead = false;
  bool moreRead = false;
  Range scale, resolution, brightness, contrast;
  int modeItems = 0;
  bool autoBackground = false, inverse = false, mirror = false;
  std::optional<host::PageWindowParams> page;
};

Range ReadScrollGroup(HWND dialog, INT16 bar, INT16 edit) {
  Range range;
  GetScrollRange(GetDlgItem(dialog, bar), SB_CTL, &range.lowest, &range.highest);
  range.value = ControlText(dialog, edit);
  return range;
}

WORD ActiveTemplate() {
  const HWND active = win16::ActiveModalWindow();
  const auto& log = win16::DialogLog();
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (it->handle == active) return it->templateId;
  }
  return 0;
}

// Reads the settings dialog, opens "More..." for brightness and contrast, reads it, and cancels
// both: the listing changes nothing. Message boxes are left to the answering policy.
class DialogReader : public win16::InputSource {
 public:
  explicit DialogReader(DialogReading& reading) : reading_(reading) {}
  std::optional<win16::UserAction> Next() override {
    const HWND dialog = win16::ActiveModalWindow();
    switch (ActiveTemplate()) {
      case driver::kSettingsDialogId:
        if (reading_.settingsRead) return win16::Click(IDCANCEL);
        ReadSettings(dialog);
        return win16::Click(kMoreButton);
      case driver::kMoreDialogId:
        reading_.brightness = ReadScrollGroup(dialog, kBrightnessBar, kBrightnessEdit);
        reading_.contrast = ReadScrollGroup(dialog, kContrastBar, kContrastEdit);
        reading_.moreRead = true;
        return win16::Click(IDCANCEL);
      default:
        return std::nullopt;
    }
  }

 private:
  void ReadSettings(HWND dialog) {
    reading_.scale = ReadScrollGroup(dialog, kScaleBar, kScaleEdit);
    reading_.resolution = ReadScrollGroup(dialog, kResolutionBar, kResolutionEdit);
    reading_.modeItems = static_cast<int>(SendDlgItemMessage(dialog, kScanModeCombo, CB_GETCOUNT, 0, LPARAM{0}));
    reading_.autoBackground = IsDlgButtonChecked(dialog, kAutoBackgroundCheckBox) != 0;
    reading_.inverse = IsDlgButtonChecked(dialog, kInverseCheckBox) != 0;
    reading_.mirror = IsDlgButtonChecked(dialog, kMirrorCheckBox) != 0;
    reading_.page = host::PageParamsView(host::Session().page.params).Read();
    reading_.settingsRead = true;
  }
  DialogReading& reading_;
};

std::string Millimetres(int tenths) { return FormatNumber(tenths / 10.0); }
const char* OnOff(bool on) { return on ? "on" : "off"; }

class Listing {
 public:
  explicit Listing(std::ostream& out) : out_(out) {}
  // "  --resolution 38..300 dpi [150] (default 100)"
  void Row(const std::string& option, const std::string& range, const std::string& current,
           const std::string& defaultValue, const std::string& note = {}) {
    out_ << "  " << option << " " << range << " [" << current << "] (default " << defaultValue;
    if (!note.empty()) out_ << "; " << note;
    out_ << ")\n";
  }

 private:
  std::ostream& out_;
};

// The driver clamps a value into the scanner's range when it binds it; say so when it did.
std::string ClampNote(INT16 asked, const std::string& taken) {
  return std::to_string(asked) == taken ? std::string() : std::to_string(asked) + " asked, the driver takes " + taken;
}

std::string SentAsItIsNote(INT16 asked, const Range& range) {
  if (asked >= range.lowest && asked <= range.highest) return {};
  return "outside the scanner's range; a scan sends " + std::to_string(asked) + " as it is";
}

void PrintListing(const DialogReading& r, const SettingsRecord& record, std::ostream& out) {
  const SettingsRecord defaults = DefaultSettingsRecord();
  Listing list(out);
  out << "Options of the scanner, with the ranges it reports, [the value a scan would use] and the default:\n";
  std::string modes;
  for (int i = 0; i < r.modeItems && i < static_cast<int>(std::size(kModeNames)); ++i) {
    if (!modes.empty()) modes += "|";
    modes += kModeNames[i].option;
  }
  list.Row("--mode", modes, ModeOptionName(record.mode), ModeOptionName(defaults.mode));
  list.Row(kResolutionLimits.name, FormatRange(r.resolution.lowest, r.resolution.highest, kResolutionLimits.unit),
           r.resolution.value, std::to_string(defaults.resolution), ClampNote(record.resolution, r.resolution.value));
  list.Row(kScaleLimits.name, FormatRange(r.scale.lowest, r.scale.highest, kScaleLimits.unit), r.scale.value,
           std::to_string(defaults.scale), ClampNote(record.scale, r.scale.value));
  // A scan never opens the brightness and contrast dialog, which alone brings these two into the
  // scanner's range: it sends them as they are.
  list.Row(kBrightnessLimits.name, FormatRange(r.brightness.lowest, r.brightness.highest, kBrightnessLimits.unit),
           std::to_string(record.brightness), std::to_string(defaults.brightness),
           SentAsItIsNote(record.brightness, r.brightness));
  list.Row(kContrastLimits.name, FormatRange(r.contrast.lowest, r.contrast.highest, kContrastLimits.unit),
           std::to_string(record.contrast), std::to_string(defaults.contrast),
           SentAsItIsNote(record.contrast, r.contrast));
  list.Row("--auto-background", "on|off", OnOff(r.autoBackground), OnOff(defaults.autoBackground != 0),
           "line art only");
  list.Row("--inverse", "on|off", OnOff(r.inverse), OnOff(defaults.inverse != 0));
  list.Row("--mirror", "on|off", OnOff(r.mirror), OnOff(defaults.mirror != 0));
  // The page the driver offers the host's page window: the area a selection lies in.
  const int pageWidth = r.page ? r.page->pageWidth : defaults.right;
  const int pageHeight = r.page ? r.page->pageHeight : defaults.bottom;
  list.Row("-l, --left", FormatRange(0, pageWidth / 10.0, "mm"), Millimetres(record.left), Millimetres(defaults.left));
  list.Row("-t, --top", FormatRange(0, pageHeight / 10.0, "mm"), Millimetres(record.top), Millimetres(defaults.top));
  list.Row("-x, --width", FormatRange(0.1, pageWidth / 10.0, "mm"), Millimetres(record.right - record.left),
           Millimetres(defaults.right - defaults.left));
  list.Row("-y, --height", FormatRange(0.1, pageHeight / 10.0, "mm"), Millimetres(record.bottom - record.top),
           Millimetres(defaults.bottom - defaults.top));
}

}  // namespace

int RunListOptions(const ScanRequest& request, const ScanCommand& command,
                   const std::shared_ptr<host::SettingsStore>& store, std::ostream& out, std::ostream& err) {
  SetUpSession(store);
  InstallMessageBoxPolicy(command.retries, err);
  try {
    // A stop ends a wait on a silent scanner as it ends a scan's: with words, not by the signal.
    StopOnSignals stop;
    DriverHost driver(request.device, err);
    const win16::DeviceReadCounts readsBefore = win16::ReadCounts();
    // Restoring binds the settings and asks the scanner's ranges, so the dialog opens with them.
    driver.RestoreConfiguration(request.configuration);
    // A device that cannot be opened: why, once, instead of the dialog's second "not present".
    if (const std::string problem = win16::DeviceOpenProblem("_DIRUV"); !problem.empty()) {
      err << "dozscan: " << problem << "\n";
      return 1;
    }
    DialogReading reading;
    DialogReader reader(reading);
    win16::ScopedInputSource input(&reader);
    FarBlock<INT16> resultWord;
    DialogBoxParam(driver.Instance(), driver::kSettingsDialogId, 0, driver.Get<driver::entry::SCANNERSETTINGDLGPROC>(),
                   static_cast<LPARAM>(resultWord.Address()));
    if (StopOnSignals::Requested()) {
      err << "dozscan: stopped before the scanner had given its ranges\n";
      return 1;
    }
    if (auto fault = ReplyFaultRefusal("its ranges are unknown")) {
      err << "dozscan: " << *fault << "\n";
      return 1;
    }
    if (reading.resolution.highest >= kSixteenBitLimit || reading.scale.highest >= kSixteenBitLimit) {
      err << "dozscan: "
          << RangeAtLimitRefusal(reading.resolution.highest >= kSixteenBitLimit ? "resolution" : "scale",
                                 "its ranges are unknown")
          << "\n";
      return 1;
    }
    if (!reading.settingsRead || !reading.moreRead) {
      err << "dozscan: the scanner did not answer, so its ranges are unknown\n";
      return 1;
    }
    // The driver keeps a control's own range for an inquiry that got no answer: not the scanner's.
    if (win16::ReadCounts().incomplete != readsBefore.incomplete) {
      err << "dozscan: the scanner left some range inquiries unanswered, so its ranges are unknown\n";
      return 1;
    }
    PrintListing(reading, request.record, out);
    ListProcessingOptions(request.processing, out);
    return 0;
  } catch (const std::exception& error) {
    err << "dozscan: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace app
