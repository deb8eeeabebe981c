/*
 * Settles the format of an output image from the --format text, the path's extension and the
 * scan's depth, and turns a conflict between them into a UsageError. The host's format table
 * supplies the names, the lookups and the depth limits, where an onlyBitsPerPixel of 0 means no
 * limit. The error texts build their lists of extensions from that table too.
 */
#include "app/options/output_format.h"

#include <filesystem>

#include "app/options/settings_options.h"
#include "host/files/output_target.h"

namespace app {
namespace {

// The extensions of every format, or of those that hold a scan of `bitsPerPixel` when it is given.
std::string KnownExtensions(int bitsPerPixel = 0) {
  std::string list;
  for (const host::ImageFormatEntry& entry : host::ImageFormatEntries()) {
    // A 0 on either side lets the entry in. For a scan of 8 bits an entry limited to 1 is skipped,
    // while an unlimited one is listed.
    if (bitsPerPixel != 0 && entry.onlyBitsPerPixel != 0 && entry.onlyBitsPerPixel != bitsPerPixel) continue;
    if (!list.empty()) list += ", ";
    list += std::string(".") + entry.name;
  }
  return list;
}

std::string DepthName(int bitsPerPixel) { return bitsPerPixel == 1 ? "line art and halftones" : "gray"; }

// `what` is how the user named it: "--format pbm" or "scan.pbm".
void CheckDepth(const host::ImageFormatEntry& entry, const std::string& what, int bitsPerPixel) {
  if (entry.onlyBitsPerPixel == 0 || entry.onlyBitsPerPixel == bitsPerPixel) return;
  throw UsageError(what + ": a ." + entry.name + " file holds " + DepthName(entry.onlyBitsPerPixel) +
                   " only, and this scan is " + DepthName(bitsPerPixel) + "; " + KnownExtensions(bitsPerPixel) +
                   " hold it");
}

}  // namespace

std::vector<std::string> ImageFormatOptionNames() {
  std::vector<std::string> names;
  for (const host::ImageFormatEntry& entry : host::ImageFormatEntries()) names.emplace_back(entry.name);
  return names;
}

host::ImageFormat ChooseImageFormat(const std::string& formatOption, const std::string& path, int bitsPerPixel) {
  // Standard output has no extension to tell the format by: --format, else PNG.
  const bool standardOutput = path == host::kStandardOutputPath;
  // PNG is returned here without a depth check.
  if (standardOutput && formatOption.empty()) return host::ImageFormat::kPng;
  const std::string extension = standardOutput ? std::string() : std::filesystem::path(path).extension().string();
  // Null for standard output, which also switches off the comparison with --format further down.
  const host::ImageFormatEntry* byExtension = standardOutput ? nullptr : host::FindImageFormatEntryOfPath(path);
  if (!formatOption.empty()) {
    const host::ImageFormatEntry* byName = host::FindImageFormatEntry(formatOption);
    if (byName == nullptr) throw UsageError("--format " + formatOption + ": dozscan writes " + KnownExtensions());
    // Formats are compared, not names, so two entries that share one format do not clash.
    if (byExtension != nullptr && byExtension->format != byName->format) {
      throw UsageError("--format " + formatOption + " disagrees with the file name " + path + ", which says " +
                       host::ImageFormatName(byExtension->format));
    }
    CheckDepth(*byName, "--format " + formatOption, bitsPerPixel);
    // Entries of one format could have different depth limits, so the extension must pass by
    // itself as well.
    if (byExtension != nullptr) CheckDepth(*byExtension, path, bitsPerPixel);
    return byName->format;
  }
  // Without --format the extension alone decides: "scan" is refused for having none, "scan.xyz"
  // with ".xyz" named in the message.
  if (byExtension == nullptr) {
    std::string reason = "cannot tell the image format of " + path;
    reason += extension.empty() ? " (it has no extension)" : " from its extension " + extension;
    reason += "; dozscan writes " + KnownExtensions() + ", or give --format";
    throw UsageError(reason);
  }
  CheckDepth(*byExtension, path, bitsPerPixel);
  return byExtension->format;
}

}  // namespace app
