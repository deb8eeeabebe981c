// The driver's scan settings as the tools see them: the 32-byte record that the 64-digit
// configuration string carries, built and read here without loading the driver, by the codec of
// the driver's public header.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "driver/abi.h"
#include "win16/types.h"

namespace app {

// The record itself is the driver's; the tools only name it.
using SettingsRecord = driver::ScanSettings;
using driver::kSettingsRevision;
using driver::kSettingsSignature;

SettingsRecord DefaultSettingsRecord();
bool IsValidRecord(const SettingsRecord& record);
// Why the driver would replace the record by its defaults ("signature 0x0000, not 0x3000"); empty
// for a valid record.
std::string RecordProblem(const SettingsRecord& record);

// 64 upper-case digits, each word low byte first.
std::string EncodeConfiguration(const SettingsRecord& record);
// The record the driver makes of the text: its own codec, which rejects no character, reads the
// first 64 characters and a shorter text as if NULs followed it. Not validated (IsValidRecord).
SettingsRecord DecodeConfiguration(const std::string& text);

struct ModeName {
  const char* option;  // the command line's name
  INT16 mode;
  INT16 bitsPerPixel;
};
inline constexpr ModeName kModeNames[] = {
    {"lineart", 0, 1},
    {"halftone-8x8-fatting", 1, 1},
    {"halftone-4x4-fatting", 2, 1},
    {"halftone-4x4-bayer", 3, 1},
    {"halftone-4x4-vertical", 4, 1},
    {"gray", 5, 8},
};
std::optional<ModeName> FindMode(std::string_view option);
const char* ModeOptionName(INT16 mode);  // "?" for a mode outside 0 to 5

// One "field: value" line per field, for `dozscan config --show`.
std::string DescribeRecord(const SettingsRecord& record);

}  // namespace app
