/*
 * Turns the scan options into the settings record for the driver. AddSettingsOptions ties each
 * option to a field and a check, and after the parse BuildSettingsRecord picks a starting record,
 * lays the given options over it and works out the selection last. Both must get the same struct,
 * because the option pointers stored by the first tell the second what was given. Lengths arrive
 * in millimetres and are kept as tenths, and requests that cannot be met end in a UsageError.
 */
#include "app/options/settings_options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <functional>
#include <vector>

#include "app/record/option_ranges.h"
#include "host/files/settings_store.h"

namespace app {
namespace {

std::vector<std::string> ModeOptionNames() {
  std::vector<std::string> names;
  for (const ModeName& m : kModeNames) names.emplace_back(m.option);
  return names;
}

bool Given(const CLI::Option* option) { return option != nullptr && option->count() > 0; }

// Rounds, because a product such as 215.9 * 10 may land just under 2159 and a bare cast would cut
// it to 2158. The options' upper limit of 3276.7 mm gives 32767, the largest value that fits.
INT16 ToTenths(double millimetres) { return static_cast<INT16>(std::lround(millimetres * 10.0)); }

}  // namespace

void AddSettingsOptions(CLI::App& command, SettingsOptions& o) {
  auto& g = o.given;
  // BuildSettingsRecord dereferences FindMode's result untested and relies on this check, which
  // draws on the same table, to keep unknown names out.
  g.mode = command.add_option("--mode", o.mode, "scan mode (default lineart)")->check(CLI::IsMember(ModeOptionNames()));
  g.resolution =
      command
          .add_option("--resolution", o.resolution,
                      "resolution in dots per inch (default 100); the scanner narrows it to its range, with a note")
          ->check(LimitsCheck(kResolutionLimits));
  g.scale = command
                .add_option("--scale", o.scale,
                            "scale in percent (default 100); the scanner narrows it to its range, with a note")
                ->check(LimitsCheck(kScaleLimits));
  g.brightness =
      command.add_option("--brightness", o.brightness, "brightness (default 0)")->check(LimitsCheck(kBrightnessLimits));
  g.contrast =
      command.add_option("--contrast", o.contrast, "contrast (default 0)")->check(LimitsCheck(kContrastLimits));
  // As with the two flags after it, the --no- form counts as given, so it can clear a setting
  // taken from --config or --preset.
  g.inverse = command.add_flag("--inverse,!--no-inverse", o.inverse, "inverse image");
  g.mirror = command.add_flag("--mirror,!--no-mirror", o.mirror, "mirror image");
  g.autoBackground =
      command.add_flag("--auto-background,!--no-auto-background", o.autoBackground, "automatic background (line art)");
  g.left = command.add_option("-l,--left", o.left, "left edge of the selection, mm (default 0)")
               ->check(LimitsCheck(kLeftLimits));
  g.top = command.add_option("-t,--top", o.top, "top edge of the selection, mm (default 0)")
              ->check(LimitsCheck(kTopLimits));
  g.width =
      command
          .add_option("-x,--width", o.width, "width of the selection, mm (default: to the edge of the 215.9 mm platen)")
          ->check(LimitsCheck(kWidthLimits));
  g.height = command
                 .add_option("-y,--height", o.height,
                             "height of the selection, mm (default: to the edge of the 355.6 mm platen)")
                 ->check(LimitsCheck(kHeightLimits));
  g.config = command.add_option("--config", o.config, "start from this 64-digit configuration string");
  g.preset = command.add_option("--preset", o.preset, "start from this stored parameter set");
  // Each of the two supplies a whole starting record, so only one can apply.
  g.config->excludes(g.preset);
}

std::string ShownParameterSetName(const std::string& name) {
  if (name.size() <= kMaxParameterSetName) return name;
  // Cut on a character's first byte, so the message stays valid UTF-8.
  std::size_t cut = kMaxParameterSetName;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills bytes 63 and
  // 64, the cut moves back from 64 to 63 and the character is dropped whole. The dots come on top
  // of the limit.
  return name.substr(0, cut) + "...";
}

std::string KnownParameterSets(host::SettingsStore* store) {
  // A null store reads like an empty one.
  const std::vector<std::string> names = store ? store->ParameterSetNames() : std::vector<std::string>{};
  if (names.empty()) return "no parameter sets are stored";
  std::string list = "the stored ones are";
  for (std::size_t i = 0; i < names.size(); ++i) {
    list += (i == 0 ? " \"" : ", \"") + ShownParameterSetName(names[i]) + "\"";
  }
  return list;
}

SettingsRecord BuildSettingsRecord(const SettingsOptions& o, host::SettingsStore* store,
                                   [[maybe_unused]] const std::function<void(const std::string&)>& warn) {
  const auto& g = o.given;
  SettingsRecord record = DefaultSettingsRecord();
  if (Given(g.config)) {
    // The length is tested here because DecodeConfiguration passes on only a pointer to the
    // characters and reports no length.
    if (o.config.size() != driver::kConfigurationDigits) {
      throw UsageError("--config takes the 64 characters of a configuration string; this one has " +
                       std::to_string(o.config.size()));
    }
    record = DecodeConfiguration(o.config);
    // The driver would put its defaults in place of this record, and every option with it.
    if (const std::string problem = RecordProblem(record); !problem.empty()) {
      throw UsageError("--config is no valid configuration string: " + problem +
                       "; the driver would replace it by its defaults");
    }
  } else if (Given(g.preset)) {
    // Without a store every name counts as unknown, and the message then says that no sets are
    // stored.
    const std::optional<std::string> stored = store ? store->ReadParameterSet(o.preset) : std::nullopt;
    if (!stored) {
      throw UsageError("no parameter set named \"" + ShownParameterSetName(o.preset) + "\"; " +
                       KnownParameterSets(store));
    }
    const SettingsRecord decoded = DecodeConfiguration(*stored);
    std::string problem = RecordProblem(decoded);
    // The length comes second, so a wrong signature or revision is named first. A text that passes
    // those tests but has 40 characters gives "40 characters instead of 64".
    if (problem.empty() && stored->size() != driver::kConfigurationDigits) {
      problem = std::to_string(stored->size()) + " characters instead of 64";
    }
    // As with a damaged --config: scanning with the defaults in its place would give the user a
    // page they did not ask for, under an exit status that says all went well.
    if (!problem.empty()) {
      throw UsageError("the parameter set \"" + ShownParameterSetName(o.preset) + "\" is damaged (" + problem +
                       "); save it again with dozscan preset save --replace");
    }
    // Reached only by a record that passed both tests; until here the defaults stand.
    record = decoded;
  }
  if (Given(g.mode)) {
    // Mode and depth change together, otherwise a record that started from a set of another depth
    // would keep its old bitsPerPixel under the new mode.
    const ModeName mode = *FindMode(o.mode);
    record.mode = mode.mode;
    record.bitsPerPixel = mode.bitsPerPixel;
  }
  // The limits checked during the parse keep this value and the next three within 16 bits, so the
  // casts lose nothing.
  if (Given(g.resolution)) record.resolution = static_cast<INT16>(o.resolution);
  if (Given(g.scale)) record.scale = static_cast<INT16>(o.scale);
  if (Given(g.brightness)) record.brightness = static_cast<INT16>(o.brightness);
  if (Given(g.contrast)) record.contrast = static_cast<INT16>(o.contrast);
  if (Given(g.inverse)) record.inverse = o.inverse ? 1 : 0;
  if (Given(g.mirror)) record.mirror = o.mirror ? 1 : 0;
  if (Given(g.autoBackground)) record.autoBackground = o.autoBackground ? 1 : 0;

  // A new left or top edge keeps the far edge unless a width or height is given too.
  int left = record.left, top = record.top, right = record.right, bottom = record.bottom;
  // The edges are worked out as int, because left plus width can reach 65534, which would wrap in
  // 16 bits before the tests below could see it.
  if (Given(g.left)) left = ToTenths(o.left);
  if (Given(g.top)) top = ToTenths(o.top);
  // Counts from the left edge as just updated, so the edges must be set first. With --left 10
  // --width 50 left is 100 and right is 600; with --left 10 alone right keeps the record's value,
  // 2159 by default.
  if (Given(g.width)) right = left + ToTenths(o.width);
  if (Given(g.height)) bottom = top + ToTenths(o.height);
  // A moved edge alone can cause this: --left 220 gives 2200, past the default right edge of 2159.
  if (right <= left || bottom <= top) throw UsageError("the selection is empty");
  // Guards the casts below: --left 3000 --width 300 passes both options' own limits but ends at
  // 33000.
  if (right > 32767 || bottom > 32767) throw UsageError("the selection reaches beyond 3276.7 mm");
  record.left = static_cast<INT16>(left);
  record.top = static_cast<INT16>(top);
  record.right = static_cast<INT16>(right);
  record.bottom = static_cast<INT16>(bottom);
  return record;
}

}  // namespace app
