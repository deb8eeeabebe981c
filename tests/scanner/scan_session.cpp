/*
 * Runs scans on an in-process emulator by speaking the device's escape commands. Scan resets the
 * emulator, sends the bytes ProgramCommands builds from a ScanRequest, inquires width, line size
 * and height through Exchange, starts, and then reads the page itself; ToGray unpacks the result
 * to one byte a pixel. The emulator holds the state between these steps, so the settings go in
 * before the inquiries, and the inquiries are answered before the start puts image data in the
 * same stream.
 */
#include "tests/scanner/scan_session.h"

#include <stdexcept>

namespace scanner::testing {
namespace {

std::string Command(const std::string& body) { return "\x1b*" + body; }
std::string Set(int value, char letter) { return Command("a" + std::to_string(value) + letter); }

// The value stands between the first 'd' and the closing letter: "*s1025d300E" gives 300, as stoi
// stops at the E.
int NumericValue(const std::string& reply) {
  auto marker = reply.find('d');
  if (marker == std::string::npos) throw std::runtime_error("no value in reply");
  return std::stoi(reply.substr(marker + 1));
}

}  // namespace

std::string Exchange(Emulator& emulator, const std::string& bytes) {
  emulator.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  std::string out;
  std::uint8_t buffer[256];
  // Only replies: an image line would make this loop go on to the end of the scan.
  while (emulator.Pending() > 0) {
    std::size_t n = emulator.Read(buffer);
    out.append(reinterpret_cast<const char*>(buffer), n);
  }
  return out;
}

std::string ProgramCommands(const ScanRequest& r) {
  std::string c = Set(r.resolution, 'R') + Set(r.resolution, 'S') + Set(r.left, 'X') + Set(r.top, 'Y') +
                  Set(r.width, 'P') + Set(r.height, 'Q');
  // A data type other than 4 or 3 is programmed as type 0, the branch that also sends
  // autoBackground.
  if (r.dataType == 4) {
    c += Set(4, 'T') + Set(8, 'G');
  } else if (r.dataType == 3) {
    c += Set(3, 'T') + Set(r.pattern, 'J');
  } else {
    c += Set(0, 'T') + Set(r.autoBackground, 'B');
  }
  c += Set(r.polarity, 'I') + Set(r.mirror, 'M') + Set(r.scale, 'E') + Set(r.scale, 'F') + Set(r.brightness, 'L') +
       Set(r.contrast, 'K');
  return c;
}

ScanImage Scan(Emulator& emulator, const ScanRequest& request) {
  Exchange(emulator,
           "\x1b"
           "E" +
               ProgramCommands(request));
  if (Exchange(emulator, "\x1b*s257E") != "\x1b*s257d0E") {
    throw std::runtime_error("the emulator rejected the scan settings");
  }
  ScanImage image;
  image.width = NumericValue(Exchange(emulator, "\x1b*s1024E"));
  image.bytesPerLine = NumericValue(Exchange(emulator, "\x1b*s1025E"));
  image.height = NumericValue(Exchange(emulator, "\x1b*s1026E"));
  image.bitsPerPixel = request.dataType == 4 ? emulator.GrayBitsOfModel() : 1;
  Exchange(emulator, "\x1b*f0S");
  image.lines.resize(static_cast<std::size_t>(image.bytesPerLine) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    auto line =
        std::span(image.lines)
            .subspan(static_cast<std::size_t>(y) * image.bytesPerLine, static_cast<std::size_t>(image.bytesPerLine));
    // The buffer is exactly one line long, so a page that ends early, with a read of 0, throws
    // here as well.
    if (emulator.Read(line) != line.size()) throw std::runtime_error("short image line");
  }
  return image;
}

GrayImage ToGray(const ScanImage& image) {
  GrayImage gray;
  gray.width = image.width;
  gray.height = image.height;
  gray.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* line = image.lines.data() + static_cast<std::size_t>(y) * image.bytesPerLine;
    for (int x = 0; x < image.width; ++x) {
      std::uint8_t v;
      if (image.bitsPerPixel == 8) {
        v = line[x];
      } else if (image.bitsPerPixel == 4) {
        // Even pixels sit in the high nibble: x = 3 takes the low nibble of line[1]. Times 17 maps
        // 0..15 onto 0..255, as 15 * 17 = 255.
        v = static_cast<std::uint8_t>(((x % 2 == 0) ? line[x / 2] >> 4 : line[x / 2] & 0xF) * 17);
      } else {
        // The leftmost pixel is the top bit: x = 10 reads line[1] shifted right by 5.
        v = (line[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
      }
      gray.pixels[static_cast<std::size_t>(y) * image.width + x] = v;
    }
  }
  return gray;
}

}  // namespace scanner::testing
