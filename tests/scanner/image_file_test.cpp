// Pictures for the platen: PNG, JPEG and every PNM flavour read as gray, and bad files refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scanner/gray_image.h"

namespace scanner {
namespace {

// An 8 x 16 gray JPEG as libjpeg's cjpeg writes it, and the same without its last 30 bytes.
std::string WholeJpeg() {
  // Adjacent literals join into one string, so the breaks between them mean nothing. Two hex
  // digits make one byte.
  const char* hex =
      "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123251d283a333d3c39"
      "33"
      "383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffc0000b080010000801011100ffc4001500010100000000"
      "00"
      "0000000000000000000102ffc40020100002020103050000000000000000000001020311040012211331324151ffda0008010100003f005f"
      "2b"
      "24c8cc85da2108dd12aa83180c49216fd0dd4588f1ee770d4e4624719124590e9388e9ba9098c050a43295fad46ec9e14b5f1affd9";
  std::string bytes;
  // Testing p[0] before p[1] keeps the loop from reading past the terminator. An odd digit at the
  // end would be dropped.
  for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
    // The pair "ff" becomes 255 and is stored as the byte 0xFF, whether or not char is signed.
    bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
  }
  return bytes;
}

std::string CutJpeg() {
  const std::string whole = WholeJpeg();
  // The cut takes the end marker ffd9 and part of the compressed data but leaves the headers
  // whole. A reader therefore learns the size and meets the damage only while decoding.
  return whole.substr(0, whole.size() - 30);
}

std::vector<std::uint8_t> RampPixels(std::size_t n) {
  std::vector<std::uint8_t> pixels(n);
  for (std::size_t i = 0; i < n; ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return pixels;
}

std::string Ramp(std::size_t n) {
  const std::vector<std::uint8_t> pixels = RampPixels(n);
  return std::string(pixels.begin(), pixels.end());
}

// Gives each test a directory of its own and removes it afterwards, even when an assertion ends
// the test early.
class ScannerImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so different tests running at the same time do not
    // delete each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("doz-image-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    auto path = (dir_ / name).string();
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the path is returned. Binary mode keeps them unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(ScannerImageFile, ReadsEveryFormatAsGray) {
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
    std::vector<std::uint8_t> pixels;
  };
  const std::vector<Case> cases = {
      {"ascii bitmap, bits run together", "P1\n# comment\n3 2\n010 1\n01", 3, 2, {255, 0, 255, 0, 255, 0}},
      {"binary bitmap", std::string("P4 3 2\n\x40\xA0", 9), 3, 2, {255, 0, 255, 0, 255, 0}},
      {"ascii graymap with its own maximum", "P2 2 1 15 0 15", 2, 1, {0, 255}},
      {"binary graymap", std::string("P5\n2 1\n255\n\x10\xF0", 13), 2, 1, {0x10, 0xF0}},
      {"16-bit graymap", std::string("P5 1 1 65535 \xFF\xFF", 15), 1, 1, {255}},
      {"ascii colour", "P3 1 1 255 255 0 0", 1, 1, {76}},
      {"binary colour", std::string("P6 1 1 255 \x00\xFF\x00", 14), 1, 1, {150}},
      {"binary graymap with its own maximum", std::string("P5 3 1 15 \x00\x07\x0F", 13), 3, 1, {0, 119, 255}},
      // Longer than the first read, so that the rest of the file comes in a read of its own.
      {"binary graymap of 300 x 300", "P5 300 300 255\n" + Ramp(300 * 300), 300, 300, RampPixels(300 * 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GrayImage image = ReadImageFile(Write("image.pnm", c.bytes));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.pixels, c.pixels);
  }
}

TEST_F(ScannerImageFile, PngRoundTrip) {
  GrayImage image;
  image.width = 5;
  image.height = 3;
  // Steps of 17 give fifteen different grays from 0 to 238, so swapped or shifted pixels cannot go
  // unnoticed.
  for (int i = 0; i < 15; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 17));
  const auto path = (dir_ / "picture.png").string();
  WritePng(path, image);
  GrayImage back = ReadImageFile(path);
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.pixels, image.pixels);
}

// A picture that comes through a pipe (--image /dev/stdin, <(...)) can be read only once.
TEST_F(ScannerImageFile, APngThroughAPipeReads) {
  GrayImage image;
  image.width = 5;
  image.height = 3;
  for (int i = 0; i < 15; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 17));
  const auto path = (dir_ / "picture.png").string();
  WritePng(path, image);
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Nobody reads the pipe yet, so the whole file must fit its buffer or this write would block; a
  // picture of 15 pixels does. The write end is closed next, because the reader sees the end of
  // the data only once no writer is left.
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  // The path names the open read end, which has to stay open until the picture has been read.
  const GrayImage back = ReadImageFile("/dev/fd/" + std::to_string(ends[0]));
  ::close(ends[0]);
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.pixels, image.pixels);
}

TEST_F(ScannerImageFile, RefusesBrokenFiles) {
  // The short files promise more than they hold: 4 x 4 needs 16 bytes and gets 2, and 2 x 2 needs
  // four numbers and gets three.
  const std::pair<const char*, std::string> cases[] = {
      {"not an image", "hello"},
      {"truncated binary graymap", "P5 4 4 255 ab"},
      {"truncated ascii graymap", "P2 2 2 255 1 2 3"},
      {"zero size", "P5 0 4 255 "},
      {"absurd size", "P5 99999999 99999999 255 "},
      {"bad maximum", "P5 1 1 70000 ab"},
      {"broken png", "\x89PNG\r\n\x1a\nnot really"},
      {"broken jpeg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11)},
      {"jpeg of nothing", std::string("\xFF\xD8\xFF\xD9", 4)},
      {"jpeg cut before its end", CutJpeg()},
      // A sound header of 20000 x 20000 pixels, more than a picture may have.
      {"png larger than taken",
       std::string("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x4E\x20\x00\x00\x4E"
                   "\x20\x08\x00\x00\x00\x00\xC6\x1B\x19\xE5\x00\x00\x00\x00\x49\x44\x41\x54\x35\xAF\x06\x1E\x00"
                   "\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
                   57)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // Other exception types fail the case too, so a refusal has to be a std::runtime_error or
    // derived from it.
    EXPECT_THROW(ReadImageFile(Write("bad", bytes)), std::runtime_error);
  }
  EXPECT_THROW(ReadImageFile((dir_ / "missing.png").string()), std::runtime_error);
  // A device that never ends is no picture, told by its first bytes instead of read to the end.
  EXPECT_THROW(ReadImageFile("/dev/zero"), std::runtime_error);
}

// The counterpart of the cut JPEG above: the same bytes read when complete, so that refusal comes
// from the missing end and not from the sample itself.
TEST_F(ScannerImageFile, TheWholeJpegOfACutOneReads) {
  const GrayImage image = ReadImageFile(Write("whole.jpg", WholeJpeg()));
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 16);
}

// PNG's pHYs chunk spliced in after the header: pixels per metre, as every PNG writer stores them.
std::string WithPixelsPerMetre(const std::string& png, std::uint32_t perMetre) {
  std::string chunk = "pHYs";
  for (int k = 0; k < 2; ++k) {
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>(perMetre >> shift));
  }
  chunk.push_back(1);  // unit: the metre
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : chunk) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  std::string out = png.substr(0, 33);  // the signature and IHDR
  out += std::string("\0\0\0\x09", 4) + chunk;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(crc >> shift));
  return out + png.substr(33);
}

// A resolution stated per metre or per centimetre comes back to the hundredth of a dot per inch
// it stands for, so a 300 dpi picture is taken at 300 dpi and not resampled at 299.9994.
TEST_F(ScannerImageFile, TheDpiOfAFileIsTakenToTheHundredth) {
  GrayImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = {0, 255};
  const std::string plain = (dir_ / "plain.png").string();
  WritePng(plain, image);
  std::ifstream in(plain, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string jpeg = WholeJpeg();
  jpeg[13] = 2;    // dots per centimetre
  jpeg[15] = 118;  // 299.72 dpi
  const struct {
    const char* name;
    std::string bytes;
    double dpi;
  } cases[] = {
      {"a.png", WithPixelsPerMetre(png, 11811), 300},    // 299.9994
      {"b.png", WithPixelsPerMetre(png, 5906), 150.01},  // 150.0124
      {"c.jpg", jpeg, 299.72},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadImageFile(Write(c.name, c.bytes)).dotsPerInch, c.dpi) << c.name;
  }
}

TEST_F(ScannerImageFile, PnmTellsTheDpiOfItsComment) {
  // The "x" is the single pixel of a 1 x 1 picture. A resolution of 0 means that the file told
  // none, whether its comment says something else or there is no comment.
  EXPECT_EQ(ReadImageFile(Write("a.pgm", "P5\n# 150 dpi\n1 1\n255\nx")).dotsPerInch, 150);
  EXPECT_EQ(ReadImageFile(Write("b.pgm", "P5\n# made by hand\n1 1\n255\nx")).dotsPerInch, 0);
  EXPECT_EQ(ReadImageFile(Write("c.pgm", "P5\n1 1\n255\nx")).dotsPerInch, 0);
}

}  // namespace
}  // namespace scanner

namespace scanner {
namespace {

// Bilinear sampling between pixel centres, white beyond the picture, written plainly: what the
// sampler's row loop must give at any scale and offset.
std::uint8_t Bilinear(const GrayImage& image, double u, double v) {
  const auto at = [&](int x, int y) -> double {
    return x < 0 || y < 0 || x >= image.width || y >= image.height ? 255.0 : image.At(x, y);
  };
  const double fx = std::floor(u), fy = std::floor(v);
  if (fx < -1 || fx > image.width || fy < -1 || fy > image.height) return 255;
  const double wx = u - fx, wy = v - fy;
  const int x = int(fx), y = int(fy);
  const double top = at(x, y) * (1 - wx) + at(x + 1, y) * wx;
  const double bottom = at(x, y + 1) * (1 - wx) + at(x + 1, y + 1) * wx;
  return static_cast<std::uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
}

TEST(PlacedImage, SamplesRowsAtAnyScaleAndCopiesThemAtItsOwn) {
  GrayImage image;
  image.width = 37;
  image.height = 23;
  for (int i = 0; i < image.width * image.height; ++i) image.pixels.push_back(std::uint8_t(i * 7919 % 251));
  const PlacedImage placed(image, 300);
  const double pitch = 720.0 / 300;  // units of 1/720 inch a pixel of the picture spans
  const struct {
    const char* name;
    double x0, dx;  // the first sample's centre and the step, in 1/720 inch
    int width;
  } cases[] = {
      {"its own resolution", 0.5 * pitch, pitch, 37},       {"mirrored", 36.5 * pitch, -pitch, 37},
      {"past both edges", -3.5 * pitch, pitch, 45},         {"mirrored past both edges", 40.5 * pitch, -pitch, 45},
      {"twice as fine", 0.25 * pitch, pitch / 2, 80},       {"coarser", 0.7 * pitch, pitch * 1.37, 30},
      {"mirrored and finer", 40 * pitch, -pitch * 0.6, 75},
  };
  for (const auto& c : cases) {
    for (double row : {-1.2, 0.5, 7.5, 11.3, 22.5, 23.9}) {
      SCOPED_TRACE(std::string(c.name) + ", row " + std::to_string(row));
      std::vector<std::uint8_t> out(std::size_t(c.width), 0);
      placed.SampleRow(row * pitch, c.x0, c.dx, out);
      for (int i = 0; i < c.width; ++i) {
        const double u = (c.x0 + c.dx * i) * (300 / 720.0) - 0.5;
        ASSERT_EQ(int(out[std::size_t(i)]), int(Bilinear(image, u, row * pitch * (300 / 720.0) - 0.5)))
            << "sample " << i;
      }
    }
  }
  // At its own resolution every sample is a pixel of the picture.
  std::vector<std::uint8_t> out(37);
  placed.SampleRow(4.5 * pitch, 0.5 * pitch, pitch, out);
  EXPECT_EQ(out, std::vector<std::uint8_t>(image.pixels.begin() + 4 * 37, image.pixels.begin() + 5 * 37));
}

}  // namespace
}  // namespace scanner
