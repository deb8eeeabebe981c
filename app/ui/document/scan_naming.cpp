/*
 * Turns a name pattern and an image format into file names, and decides which format a scan of a
 * given depth is written in. CheckNamePattern judges a pattern, and the functions that build names
 * do not repeat its checks. ScanFileName gives the whole name for one number, while SeriesOf gives
 * the text on either side of it. FormatForScan relies on WhyFormatCannotHold, so the fallback and
 * the explanation follow one rule.
 */
#include "app/ui/document/scan_naming.h"

#include <algorithm>
#include <cstdio>

namespace app::ui {

std::optional<std::string> CheckNamePattern(std::string_view pattern) {
  if (pattern.empty() || pattern.size() > kMaxPatternLength) {
    return "the name pattern must have 1 to " + std::to_string(kMaxPatternLength) + " characters";
  }
  const std::size_t field = pattern.find(kNumberField);
  if (field == std::string_view::npos || pattern.find(kNumberField, field + 1) != std::string_view::npos) {
    return "the name pattern must hold {n} once, where the scan's number goes";
  }
  // The field is cut out before the characters are checked, because its braces are not among those
  // allowed: "scan-{n}" is checked as "scan-".
  std::string rest(pattern.substr(0, field));
  rest += pattern.substr(field + kNumberField.size());
  const auto allowed = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view(" -_.,()+").find(static_cast<char>(c)) != std::string_view::npos;
  };
  if (!std::all_of(rest.begin(), rest.end(), allowed)) {
    return "the name pattern may hold only letters, digits, spaces and - _ . , ( ) +";
  }
  // These look at the whole pattern, so one that begins or ends with {n} passes.
  if (pattern.front() == '.' || pattern.front() == ' ' || pattern.back() == ' ') {
    return "the name pattern must not begin with a dot or begin or end with a space";
  }
  return std::nullopt;
}

std::string ScanFileName(const ScanNaming& naming, int number) {
  char digits[16];
  // Four digits are a minimum, padded with zeros: 12 becomes "0012".
  std::snprintf(digits, sizeof digits, "%04d", number);
  std::string name = naming.pattern;
  if (const std::size_t field = name.find(kNumberField); field != std::string::npos) {
    name.replace(field, kNumberField.size(), digits);
  }
  return name + "." + host::ImageFormatName(naming.format);
}

ScanSeries SeriesOf(const ScanNaming& naming) {
  const std::size_t field = naming.pattern.find(kNumberField);
  const std::string extension = std::string(".") + host::ImageFormatName(naming.format);
  // Without the field the number goes at the end, after a dash.
  if (field == std::string::npos) return {naming.pattern + "-", extension};
  // The extension belongs to the suffix: "a-{n}-b" in PNG gives "a-" and "-b.png".
  return {naming.pattern.substr(0, field), naming.pattern.substr(field + kNumberField.size()) + extension};
}

std::vector<std::string> OfferedFormatNames() {
  std::vector<std::string> names;
  for (const host::ImageFormat format : host::kImageFormats) names.emplace_back(host::ImageFormatName(format));
  return names;
}

std::optional<std::string> WhyFormatCannotHold(host::ImageFormat format, int bitsPerPixel) {
  const host::ImageFormatEntry* entry = host::FindImageFormatEntry(host::ImageFormatName(format));
  // A format without an entry, or whose entry has 0 as its only depth, counts as able to hold the
  // scan.
  if (!entry || entry->onlyBitsPerPixel == 0 || entry->onlyBitsPerPixel == bitsPerPixel) return std::nullopt;
  if (format == host::ImageFormat::kJpeg) {
    return "JPEG is not offered for line art and halftone: it would blur their sharp black and white edges. For "
           "JPEG, choose Grayscale as the scan mode.";
  }
  return std::string(host::ImageFormatName(format)) + " holds " + (entry->onlyBitsPerPixel == 1 ? "1-bit" : "gray") +
         " scans only.";
}

host::ImageFormat FormatForScan(host::ImageFormat chosen, int bitsPerPixel) {
  // A returned reason, whatever its words, means the chosen format gives way.
  return WhyFormatCannotHold(chosen, bitsPerPixel) ? host::ImageFormat::kPng : chosen;
}

}  // namespace app::ui
