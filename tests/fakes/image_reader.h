// Reads the written files back with the libraries themselves (and PNM by hand), as 8-bit gray
// with 0 black and 255 white whatever the file stores, plus the resolution the file declares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fakes {

struct ReadImage {
  int width = 0;
  int height = 0;
  int bitsPerSample = 0;
  double dpi = 0;                  // 0 when the file has none
  std::string compression;         // TIFF only: "g4", "deflate", other
  std::vector<std::uint8_t> gray;  // width × height, 0 black
};

ReadImage ReadPng(const std::string& path);
ReadImage ReadTiff(const std::string& path);
ReadImage ReadPnm(const std::string& path);

}  // namespace fakes
