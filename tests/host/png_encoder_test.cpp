// The page's preview and the image files share one PNG encoder: the same rows make the same bytes
// in memory as in a file.
#include "host/images/png_encoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "host/images/image_writer.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

// Fills the packed rows with a repeatable pattern: the bytes begin 0, 37, 74, and i / 11 shifts
// the sequence every eleven bytes, so byte 11 is (407 + 1) % 256 = 152. Rows therefore differ, and
// a swapped or repeated row would show.
std::vector<BYTE> Pixels(const ImageLayout& layout) {
  std::vector<BYTE> pixels(PackedRowBytes(layout) * std::size_t(layout.height));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = BYTE((i * 37 + i / 11) % 256);
  return pixels;
}

// The width of 61 is no multiple of 8, so one-bit rows end within a byte. The file is read only
// after Commit, and each round writes the same path anew.
TEST(PngEncoder, MemoryAndFileGetTheSameBytesInEveryChoice) {
  fakes::TempDir dir;
  for (const int bits : {1, 8}) {
    for (const Compression compression : {Compression::kFast, Compression::kDefault, Compression::kSmall}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, " + CompressionName(compression));
      const ImageLayout layout{61, 17, bits, 150};
      const std::vector<BYTE> pixels = Pixels(layout);
      const std::optional<std::string> memory = EncodePng(layout, pixels, compression);
      ASSERT_TRUE(memory.has_value());

      const std::string path = dir.File("page.png");
      auto writer = OpenImageWriter(path, ImageFormat::kPng, layout, WriterOptions{compression});
      for (std::int32_t y = 0; y < layout.height; ++y) writer->WriteRow(pixels.data() + PackedRowBytes(layout) * y);
      writer->Commit();
      std::ifstream in(path, std::ios::binary);
      const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(*memory, file);

      const fakes::ReadImage image = fakes::ReadPng(path);
      EXPECT_EQ(image.width, 61);
      EXPECT_EQ(image.height, 17);
      // PNG stores the resolution as whole pixels per metre: 150 dpi is 5905.5, so either
      // neighbour reads back about 0.01 dpi off.
      EXPECT_NEAR(image.dpi, 150, 0.05);
    }
  }
}

// Ten by four pixels at 8 bits need exactly 40 bytes: 39 are refused and 40 accepted. The 20 bytes
// given for 4 bits would fit that depth exactly, so it is the depth itself that is refused.
TEST(PngEncoder, PixelsThatDoNotFitTheLayoutMakeNothing) {
  const ImageLayout layout{10, 4, 8, 0};
  EXPECT_FALSE(EncodePng(layout, std::vector<BYTE>(39)).has_value());
  EXPECT_FALSE(EncodePng(ImageLayout{0, 4, 8, 0}, {}).has_value());
  EXPECT_FALSE(EncodePng(ImageLayout{10, 4, 4, 0}, std::vector<BYTE>(20)).has_value());
  EXPECT_TRUE(EncodePng(layout, std::vector<BYTE>(40)).has_value());
}

TEST(PngEncoder, ASinkThatFailsStopsTheEncoderWithItsReason) {
  const ImageLayout layout{8, 2, 8, 0};
  try {
    // The sink reports failure by returning a reason. The constructor already writes through it,
    // so the exception must come from there, carrying that text unchanged.
    PngEncoder encoder(layout, PngEncodingFor(Compression::kDefault, 8),
                       [](const BYTE*, std::size_t) { return std::string("No space left on device"); });
    FAIL() << "the header's write failed, so the encoder must not start";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "No space left on device");
  }
}

}  // namespace
}  // namespace host
