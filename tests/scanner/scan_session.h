#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scanner/emulator.h"
#include "scanner/gray_image.h"

namespace scanner::testing {

// Talks to an in-process emulator the way the driver does: commands in, everything ready out.
std::string Exchange(Emulator& emulator, const std::string& bytes);

// A window in 1/720 inch and the scan settings that matter for the image.
struct ScanRequest {
  int resolution = 75;
  int scale = 100;
  int left = 0, top = 0, width = 720, height = 720;
  int dataType = 0;  // T
  int pattern = 0;   // J
  int autoBackground = 0;
  int polarity = 1;  // I
  int mirror = 0;
  int brightness = 0, contrast = 0;
};

struct ScanImage {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 1;
  int bytesPerLine = 0;
  std::vector<std::uint8_t> lines;  // height lines of bytesPerLine bytes, as the device sent them
};

// The command bytes that program a scan, in the driver's order, without the scan start.
std::string ProgramCommands(const ScanRequest& request);

// Programs, asks the line size, starts, and reads every line with reads of one line each.
ScanImage Scan(Emulator& emulator, const ScanRequest& request);

// For looking at: 8-bit gray with a 1 bit white and 4-bit samples widened.
GrayImage ToGray(const ScanImage& image);

}  // namespace scanner::testing
