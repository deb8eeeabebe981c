/*
 * Moves a settings record between its binary form, the configuration text and a readable listing,
 * and looks up scan modes by name or number. The text is the record's raw bytes in hex, so the
 * order and size of the struct's fields are part of the stored format. Decoding does not say
 * whether the result is usable; callers pass it to RecordProblem for that.
 */
#include "app/record/settings_record.h"

#include <cstdio>
#include <cstring>

namespace app {
namespace {

std::string Tenths(INT16 value) {
  char buffer[32];
  // 2159 becomes "2159 (215.9 mm)".
  std::snprintf(buffer, sizeof buffer, "%d (%.1f mm)", value, value / 10.0);
  return buffer;
}

}  // namespace

SettingsRecord DefaultSettingsRecord() {
  // The values go by position and must follow the order of the struct's fields. The last four are
  // the selection, from 0, 0 to 2159, 3556 in tenths of a millimetre.
  return SettingsRecord{kSettingsSignature, kSettingsRevision, 0, 1, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 2159, 3556};
}

bool IsValidRecord(const SettingsRecord& record) {
  return record.signature == kSettingsSignature && record.revision == kSettingsRevision;
}

// Empty exactly when IsValidRecord is true. If both fields are wrong, only the signature is named.
std::string RecordProblem(const SettingsRecord& record) {
  char text[96] = {};
  if (record.signature != kSettingsSignature) {
    std::snprintf(text, sizeof text, "signature 0x%04X, not 0x%04X", record.signature, kSettingsSignature);
  } else if (record.revision != kSettingsRevision) {
    std::snprintf(text, sizeof text, "revision %u, not %u", record.revision, kSettingsRevision);
  }
  return text;
}

std::string EncodeConfiguration(const SettingsRecord& record) {
  // Two digits stand for a byte, so 64 digits hold a record of 32 bytes; the extra place is for
  // the closing zero.
  char text[driver::kConfigurationDigits + 1];
  driver::EncodeHex(&record, sizeof record, text);
  return text;
}

SettingsRecord DecodeConfiguration(const std::string& text) { return driver::DecodeConfigurationText(text.c_str()); }

// The match is exact, with no abbreviations or other letter case.
std::optional<ModeName> FindMode(std::string_view option) {
  for (const ModeName& m : kModeNames) {
    if (option == m.option) return m;
  }
  return std::nullopt;
}

const char* ModeOptionName(INT16 mode) {
  for (const ModeName& m : kModeNames) {
    if (m.mode == mode) return m.option;
  }
  // Lets DescribeRecord list a record whose mode is not in the table.
  return "?";
}

std::string DescribeRecord(const SettingsRecord& r) {
  char signature[16];
  std::snprintf(signature, sizeof signature, "0x%04X", r.signature);
  std::string out;
  auto line = [&](const char* name, const std::string& value) { out += std::string(name) + ": " + value + "\n"; };
  line("signature", signature);
  line("revision", std::to_string(r.revision));
  line("pageIndex", std::to_string(r.pageIndex));
  line("bitsPerPixel", std::to_string(r.bitsPerPixel));
  line("mode", std::to_string(r.mode) + " (" + ModeOptionName(r.mode) + ")");
  line("scale", std::to_string(r.scale) + " %");
  line("resolution", std::to_string(r.resolution) + " dpi");
  line("brightness", std::to_string(r.brightness));
  line("contrast", std::to_string(r.contrast));
  line("autoBackground", std::to_string(r.autoBackground));
  line("inverse", std::to_string(r.inverse));
  line("mirror", std::to_string(r.mirror));
  line("left", Tenths(r.left));
  line("top", Tenths(r.top));
  line("right", Tenths(r.right));
  line("bottom", Tenths(r.bottom));
  // A record with a problem is still listed in full, with the reason added at the end.
  if (const std::string problem = RecordProblem(r); !problem.empty())
    out += "note: " + problem + "; the driver replaces this record by its defaults\n";
  return out;
}

}  // namespace app
