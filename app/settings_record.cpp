/*
 * Turns the settings record into its configuration string and back, and into text for people. Both
 * conversions copy the record's raw bytes, so the string depends on the packed field layout.
 * Decoding checks only the length and the digits; whether signature and revision match is a
 * separate question for IsValidRecord.
 */
#include "app/settings_record.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace app {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Without the cast a negative char would be outside the range toupper accepts.
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  return -1;
}

std::string Tenths(INT16 value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d (%.1f mm)", value, value / 10.0);
  return buffer;
}

}  // namespace

SettingsRecord DefaultSettingsRecord() {
  // Values go by position, so reordering the fields would shift them silently. They give mode 0 at
  // 1 bit, 100 % scale, 100 dpi and an area of 215.9 by 355.6 mm.
  return SettingsRecord{kSettingsSignature, kSettingsRevision, 0, 1, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 2159, 3556};
}

bool IsValidRecord(const SettingsRecord& record) {
  return record.signature == kSettingsSignature && record.revision == kSettingsRevision;
}

std::string EncodeConfiguration(const SettingsRecord& record) {
  BYTE bytes[sizeof(SettingsRecord)];
  std::memcpy(bytes, &record, sizeof bytes);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (BYTE b : bytes) {
    // High digit first within a byte, while the word's low byte comes first in memory: revision
    // 100 (0x0064) becomes "6400".
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::optional<SettingsRecord> DecodeConfiguration(std::string_view text) {
  // This exact length also keeps the index 2 * i + 1 below inside the text.
  if (text.size() != 2 * sizeof(SettingsRecord)) return std::nullopt;
  BYTE bytes[sizeof(SettingsRecord)];
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<BYTE>(high * 16 + low);
  }
  SettingsRecord record;
  std::memcpy(&record, bytes, sizeof record);
  return record;
}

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
  // An invalid record is still listed in full; the note only follows the fields.
  if (!IsValidRecord(r))
    out += "note: signature or revision is wrong; the driver replaces this record by its defaults\n";
  return out;
}

}  // namespace app
