#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scanner/image_source.h"

namespace scanner {

// An 8-bit gray picture in memory, 0 black and 255 white, rows top to bottom.
struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height
  double dotsPerInch = 0;            // as the file states it; 0 when it does not

  std::uint8_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// A picture laid on the platen at the top left corner with the given dots per inch; the rest of
// the platen is the white lid.
class PlacedImage : public ImageSource {
 public:
  PlacedImage(GrayImage image, double dotsPerInch);
  void SampleRow(double y, double x0, double dx, std::span<std::uint8_t> out) const override;

 private:
  GrayImage image_;
  double pixelsPerUnit_;
};

// Reads a PNG, JPEG or PNM (P1 to P6) file as gray, with the resolution the file states (PNG's
// physical size, JPEG's JFIF density, the "# N dpi" comment PNM files of this project carry).
// Throws std::runtime_error with a message that names the file and the problem.
GrayImage ReadImageFile(const std::string& path);

// Writers for contact sheets and golden files; they throw std::runtime_error on failure.
void WritePng(const std::string& path, const GrayImage& image);
// maxValue 255 or 15; the samples are written as they are.
void WritePgm(const std::string& path, int width, int height, int maxValue, const std::vector<std::uint8_t>& samples);
// rows of ceil(width / 8) bytes in the device's sense (a 1 bit is white); PBM's 1 is black, so
// the bits are inverted on the way out.
void WritePbm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rows);

}  // namespace scanner
