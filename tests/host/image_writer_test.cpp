/*
 * Writes small computed pictures through OpenImageWriter and reads the files back to check size,
 * resolution, polarity and pixels. The table kFormats gives the format tests their cases:
 * WriteTestImage opens a writer, hands over the rows from the top down and commits, then
 * ExpectTestImage decodes the result with the case's reader and recomputes each sample from the
 * formula the rows came from. Other tests stop before Commit or run out of disk, and check that an
 * earlier file survives. The last ones look up formats and compressions by name and check
 * destinations without writing an image.
 */
#include "host/images/image_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/documents/document.h"
#include "host/files/atomic_file.h"
#include "host/images/page_image.h"
#include "tests/fakes/document_tools.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/output_capture.h"
#include "tests/fakes/small_file_system.h"
#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

using fakes::ReadImage;
using fakes::TempDir;

constexpr int kWidth = 13;  // not a multiple of 8: the last byte of a bilevel row is partly padding
constexpr int kHeight = 5;

// Sorted because directory_iterator gives entries in no set order, and the callers compare the
// whole list.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The scanner's meaning: 1-bit 0 is black, larger gray is lighter.
std::uint8_t ExpectedGray(int bits, int x, int y) {
  // Black falls on each third pixel and moves one to the right per row: x = 0, 3, 6 in row 0 and x
  // = 1, 4, 7 in row 1. A flipped, shifted or inverted image therefore cannot match.
  if (bits == 1) return (x + 2 * y) % 3 == 0 ? 0 : 255;
  // Steps of 19 across and 41 down, wrapped at 256: x = 12, y = 4 gives 228 + 164 = 392, stored as
  // 136.
  return std::uint8_t((x * 19 + y * 41) % 256);
}

// Packs one row as a writer takes it: a byte per pixel for gray, or eight pixels per byte with the
// leftmost in the high bit. At 13 pixels a bilevel row has 2 bytes, and the low 3 bits of the
// second are padding. The 0x07 set at the end fits this width only, so it must change together
// with kWidth.
std::vector<BYTE> ScannerRow(int bits, int y) {
  std::vector<BYTE> row(bits == 1 ? (kWidth + 7) / 8 : kWidth, 0);
  for (int x = 0; x < kWidth; ++x) {
    if (bits == 8) {
      row[x] = ExpectedGray(8, x, y);
    } else if (ExpectedGray(1, x, y) == 255) {
      // Rows start as zeros, which is black, so only white pixels set a bit. Pixel 10 goes to byte
      // 1 with mask 0x80 >> 2 = 0x20.
      row[x >> 3] |= BYTE(0x80 >> (x & 7));
    }
  }
  // Padding bits set on purpose: no format may show them.
  if (bits == 1) row.back() |= 0x07;
  return row;
}

// The image of a one-page PDF as pdfimages takes it out, how it is stored ("ccitt", "image") and
// the dpi its page size gives.
ReadImage ReadPdfPage(const std::string& path) {
  const std::vector<ReadImage> images = fakes::PdfImages(path);
  // Throws because a gtest ASSERT cannot be used in a function that returns a value. It also keeps
  // images[0] from being read when there is none.
  if (images.size() != 1) throw std::runtime_error(std::to_string(images.size()) + " images in " + path);
  ReadImage image = images[0];
  image.compression = fakes::PdfImageEncodings(path).at(0);
  // PDF measures pages in points, 72 to the inch: 13 pixels on a page 6.24 points wide give 13 *
  // 72 / 6.24 = 150 dpi.
  image.dpi = image.width * 72.0 / fakes::PdfPageSizes(path).at(0).width;
  return image;
}

// One row of the format table: what to write, which reader decodes it, and what that reader must
// report. Where hasDpi is false the resolution is not compared.
struct FormatCase {
  const char* name;
  ImageFormat format;
  int bits;
  const char* file;
  ReadImage (*read)(const std::string&);
  bool hasDpi;
  const char* compression;
  int tolerance = 0;  // how far a lossy format may put a sample from its value
};

// The order matters: EveryCompressionKeepsThePixels takes entries 0 to 3 by index and compares
// exactly, so those must stay lossless formats.
const FormatCase kFormats[] = {
    {"png 1-bit", ImageFormat::kPng, 1, "a.png", fakes::ReadPng, true, ""},
    {"png 8-bit", ImageFormat::kPng, 8, "a.png", fakes::ReadPng, true, ""},
    {"tiff 1-bit", ImageFormat::kTiff, 1, "a.tif", fakes::ReadTiff, true, "g4"},
    {"tiff 8-bit", ImageFormat::kTiff, 8, "a.tif", fakes::ReadTiff, true, "deflate"},
    {"pbm", ImageFormat::kPnm, 1, "a.pbm", fakes::ReadPnm, false, ""},
    {"pgm", ImageFormat::kPnm, 8, "a.pgm", fakes::ReadPnm, false, ""},
    {"jpeg", ImageFormat::kJpeg, 8, "a.jpg", fakes::ReadJpeg, true, "gray", 24},
    {"pdf 1-bit", ImageFormat::kPdf, 1, "a.pdf", ReadPdfPage, true, "ccitt"},
    {"pdf 8-bit", ImageFormat::kPdf, 8, "a.pdf", ReadPdfPage, true, "image"},
};

void WriteTestImage(const FormatCase& c, const OutputTarget& target) {
  auto writer = OpenImageWriter(target, c.format, ImageLayout{kWidth, kHeight, c.bits, 150});
  // The row is a temporary that dies at the end of this statement, so WriteRow may not keep the
  // pointer.
  for (int y = 0; y < kHeight; ++y) writer->WriteRow(ScannerRow(c.bits, y).data());
  writer->Commit();
}

void ExpectTestImage(const FormatCase& c, const std::string& path) {
  const ReadImage image = c.read(path);
  EXPECT_EQ(image.width, kWidth);
  EXPECT_EQ(image.height, kHeight);
  EXPECT_EQ(image.bitsPerSample, c.bits);
  if (c.hasDpi) {
    // Not exact, because PNG stores whole pixels per metre: 150 dpi is 5905.5, and either
    // neighbour reads back about 0.013 off.
    EXPECT_NEAR(image.dpi, 150, 0.05);
  }
  EXPECT_EQ(image.compression, c.compression);
  // Must stop here on a mismatch, or the loop below would index past the end of the samples.
  ASSERT_EQ(image.gray.size(), std::size_t(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The difference is taken as int, so a sample below its expected value gives a negative
      // number and not a wrapped one. With tolerance 0 the match must be exact.
      ASSERT_LE(std::abs(image.gray[y * kWidth + x] - ExpectedGray(c.bits, x, y)), c.tolerance)
          << "pixel " << x << "," << y;
    }
  }
}

TEST(ImageWriter, FilesReadBackWithSizeResolutionAndBlackKeptBlack) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    // A new folder per case, since the 1-bit and 8-bit cases of a format can share a file name.
    TempDir dir;
    const std::string path = dir.File(c.file);
    WriteTestImage(c, path);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.file}) << "no temporary file may stay behind";
    ExpectTestImage(c, path);
  }
}

TEST(ImageWriter, EveryFormatStreamsIntoAPipe) {
  // TIFF seeks back to its header once the image is written, which a pipe cannot do, and PDF
  // writes its pages whole; both reach the pipe through a spool.
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The pipe and its reader come before the writer: opening a FIFO for writing normally waits
    // until something has it open for reading.
    auto reader = fakes::OutputCapture::Fifo(dir.File("pipe"));
    WriteTestImage(c, dir.File("pipe"));
    const std::string received = reader->Finish();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pipe"});
    // The readers take a path, so the received bytes become a file first. The unnamed stream
    // closes at the end of the statement, which flushes it before the file is read.
    std::ofstream(dir.File(c.file), std::ios::binary) << received;
    ExpectTestImage(c, dir.File(c.file));
  }
}

TEST(ImageWriter, AFullDiskNamesTheFileAndKeepsTheOldOne) {
  TempDir dir;
  const fakes::SmallFileSystem disk(dir.Path() / "disk", 64 * 1024);
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  // Noise does not compress, so the image is far larger than the disk in every format.
  constexpr int kSide = 600;
  std::vector<BYTE> noise(kSide);
  std::uint32_t seed = 12345;
  for (const FormatCase& c : kFormats) {
    // A 1-bit page of this size is only 45 000 bytes unpacked, less than the disk's 65 536, so it
    // need not fail. The 8-bit page has 360 000.
    if (c.bits != 8) continue;
    SCOPED_TRACE(c.name);
    const std::string path = disk.File(c.file);
    std::ofstream(path) << "the user's earlier scan";
    try {
      auto writer = OpenImageWriter(path, c.format, ImageLayout{kSide, kSide, 8, 300});
      for (int y = 0; y < kSide; ++y) {
        // A linear congruential generator that wraps at 32 bits. The top byte is used because the
        // low bits of such a generator repeat after short periods.
        for (BYTE& sample : noise) sample = BYTE((seed = seed * 1103515245 + 12345) >> 24);
        writer->WriteRow(noise.data());
      }
      // The error may come from opening, from a row or only from here, where buffered data is
      // flushed, so the try block spans all three.
      writer->Commit();
      ADD_FAILURE() << "the image fitted";
    } catch (const WriteError& error) {
      EXPECT_STREQ(error.what(), ("cannot write " + path + ": No space left on device").c_str());
    }
    // Unwinding has already destroyed the writer, so its temporary file must be gone by now.
    EXPECT_EQ(Entries(dir.Path() / "disk"), std::vector<std::string>{c.file});
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "the user's earlier scan");
    // The next case expects its own file to be the only one on the disk.
    std::filesystem::remove(path);
  }
}

TEST(ImageWriter, EveryCompressionKeepsThePixels) {
  // Rows that repeat the row above, grain and a ramp: each way the encoder may filter a row.
  constexpr int kW = 61, kH = 24;
  // Rows 0 to 7 are identical, 8 to 15 vary between 122 and 134, and the rest climb by 4 per
  // pixel, wrapping at the end: x = 60, y = 16 gives 256, stored as 0. Cut at 128 for the bilevel
  // cases, the grain turns into scattered black and white.
  auto gray = [](int x, int y) -> std::uint8_t {
    if (y < 8) return std::uint8_t(x < 30 ? 255 : 40);
    if (y < 16) return std::uint8_t(128 + ((x * 7919 + y * 104729) % 13) - 6);
    return std::uint8_t(x * 4 + y);
  };
  const FormatCase formats[] = {kFormats[0], kFormats[1], kFormats[2], kFormats[3]};
  for (const FormatCase& c : formats) {
    for (Compression compression : {Compression::kFast, Compression::kDefault, Compression::kSmall}) {
      SCOPED_TRACE(std::string(c.name) + ", " + CompressionName(compression));
      TempDir dir;
      const std::string path = dir.File(c.file);
      {
        auto writer = OpenImageWriter(path, c.format, ImageLayout{kW, kH, c.bits, 300}, {compression});
        for (int y = 0; y < kH; ++y) {
          std::vector<BYTE> row(c.bits == 1 ? (kW + 7) / 8 : kW, 0);
          for (int x = 0; x < kW; ++x) {
            if (c.bits == 8) {
              row[x] = gray(x, y);
            } else if (gray(x, y) >= 128) {
              row[x >> 3] |= BYTE(0x80 >> (x & 7));
            }
          }
          writer->WriteRow(row.data());
        }
        writer->Commit();
      }
      const ReadImage image = c.read(path);
      ASSERT_EQ(image.gray.size(), std::size_t(kW * kH));
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          // The readers return bilevel pixels as 0 or 255, so the expected value goes through the
          // same cut at 128 as the row did.
          const std::uint8_t expected = c.bits == 8 ? gray(x, y) : (gray(x, y) >= 128 ? 255 : 0);
          ASSERT_EQ(image.gray[y * kW + x], expected) << "pixel " << x << "," << y;
        }
      }
    }
  }
}

// Gray TIFF goes to libtiff a strip at a time: a page of several strips, the last one short, and
// a page whose last rows never came (white, from the middle of a strip on), alone and as a page
// of a document, read back pixel for pixel.
TEST(ImageWriter, GrayTiffStripsHoldEveryRow) {
  constexpr int kW = 3000, kH = 50;  // strips of 21 rows: 21, 21 and 8
  // The remainder stays below 251, so no delivered sample can pass for the white 255 of a missing
  // row. No two of the 50 rows are alike, so a misplaced strip shows.
  auto gray = [](int x, int y) { return std::uint8_t((x * 31 + y * 17) % 251); };
  // Stopping after 30 rows ends 9 rows into the second strip, leaving the rest of it and the whole
  // third strip to be filled.
  for (const int delivered : {kH, 30}) {
    SCOPED_TRACE(delivered);
    TempDir dir;
    const ImageLayout layout{kW, kH, 8, 300};
    // Serves as both source and expectation: rows that are not delivered keep their blank value
    // here, and the file must hold the same.
    PageImage page = BlankPage(layout);
    auto writer = OpenImageWriter(dir.File("a.tif"), ImageFormat::kTiff, layout);
    for (int y = 0; y < delivered; ++y) {
      for (int x = 0; x < kW; ++x) page.rows[std::size_t(y) * kW + std::size_t(x)] = gray(x, y);
      writer->WriteRow(page.rows.data() + std::size_t(y) * kW);
    }
    writer->Commit();
    auto document = OpenDocumentWriter(dir.File("b.tif"), ImageFormat::kTiff);
    document->AddPage(std::make_shared<const PageImage>(page));
    document->AddPage(std::make_shared<const PageImage>(page));
    document->Commit();
    EXPECT_EQ(fakes::ReadTiff(dir.File("a.tif")).gray, page.rows);
    const std::vector<ReadImage> pages = fakes::ReadTiffPages(dir.File("b.tif"));
    ASSERT_EQ(pages.size(), 2u);
    // The second page is the one compared, as its strips follow those of another page in the same
    // file.
    EXPECT_EQ(pages[1].gray, page.rows);
  }
}

TEST(ImageWriter, AnUnfinishedFileLeavesNothingAndKeepsTheOldOne) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string fresh = dir.File(std::string("new-") + c.file);
    const std::string existing = dir.File(c.file);
    std::ofstream(existing) << "the user's earlier scan";
    {
      // Two unfinished writers in one folder: one for a new name, one for a name that already
      // holds a file. Neither may change what the folder shows.
      auto a = OpenImageWriter(fresh, c.format, ImageLayout{kWidth, kHeight, c.bits, 100});
      auto b = OpenImageWriter(existing, c.format, ImageLayout{kWidth, kHeight, c.bits, 100});
      a->WriteRow(ScannerRow(c.bits, 0).data());
      b->WriteRow(ScannerRow(c.bits, 0).data());
      // Destroyed without Commit: the scan failed.
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.file});
    std::ifstream in(existing);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "the user's earlier scan");
  }
}

TEST(ImageWriter, RowsNotDeliveredAreWhiteAndExtraRowsAreRefused) {
  TempDir dir;
  const std::string path = dir.File("short.png");
  auto writer = OpenImageWriter(path, ImageFormat::kPng, ImageLayout{kWidth, kHeight, 8, 0});
  const std::vector<BYTE> black(kWidth, 0);
  writer->WriteRow(black.data());
  writer->Commit();
  const ReadImage image = fakes::ReadPng(path);
  EXPECT_EQ(image.gray[0], 0);
  // The last pixel of the last row, index 64. Only row 0 was delivered, so this one was filled in
  // by the writer.
  EXPECT_EQ(image.gray[kWidth * kHeight - 1], 255);
  EXPECT_EQ(image.dpi, 0);

  auto full = OpenImageWriter(dir.File("full.pgm"), ImageFormat::kPnm, ImageLayout{kWidth, 1, 8, 0});
  full->WriteRow(black.data());
  // The layout has a height of 1, so the second row is one too many and must throw rather than be
  // dropped.
  EXPECT_THROW(full->WriteRow(black.data()), std::runtime_error);
}

TEST(ImageWriter, RefusesMissingDirectoriesAndBadLayouts) {
  TempDir dir;
  EXPECT_THROW(OpenImageWriter(dir.File("missing/a.png"), ImageFormat::kPng, ImageLayout{8, 8, 1, 0}),
               std::runtime_error);
  EXPECT_THROW(OpenImageWriter(dir.File("a.png"), ImageFormat::kPng, ImageLayout{0, 8, 1, 0}), std::runtime_error);
  EXPECT_THROW(OpenImageWriter(dir.File("a.png"), ImageFormat::kPng, ImageLayout{8, 8, 4, 0}), std::runtime_error);
  // The refusals must come before any file is created, temporary ones included.
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(ImageFormat, CompressionByName) {
  for (Compression c : {Compression::kFast, Compression::kDefault, Compression::kSmall}) {
    EXPECT_EQ(CompressionFromName(CompressionName(c)), c);
  }
  EXPECT_EQ(CompressionFromName("SMALL"), Compression::kSmall);
  // An unknown name yields no value instead of falling back to the default compression.
  EXPECT_EQ(CompressionFromName("best"), std::nullopt);
}

TEST(ImageFormat, FromNameAndExtension) {
  EXPECT_EQ(ImageFormatFromPath("scan.PNG"), ImageFormat::kPng);
  EXPECT_EQ(ImageFormatFromPath("dir.d/scan.tif"), ImageFormat::kTiff);
  EXPECT_EQ(ImageFormatFromPath("scan.tiff"), ImageFormat::kTiff);
  EXPECT_EQ(ImageFormatFromPath("scan.pgm"), ImageFormat::kPnm);
  EXPECT_EQ(ImageFormatFromPath("scan.jpg"), ImageFormat::kJpeg);
  EXPECT_EQ(ImageFormatFromPath("scan.JPEG"), ImageFormat::kJpeg);
  EXPECT_EQ(ImageFormatFromPath("book.pdf"), ImageFormat::kPdf);
  EXPECT_EQ(ImageFormatFromPath("scan.gif"), std::nullopt);
  EXPECT_EQ(ImageFormatFromPath("scan"), std::nullopt);
  EXPECT_EQ(ImageFormatFromName("pnm"), ImageFormat::kPnm);
  // A trailing dot leaves an empty extension, which counts as no format, like a name without a
  // dot.
  EXPECT_EQ(ImageFormatFromPath("scan."), std::nullopt);
}

TEST(ImageFormat, EachFormatIsNamedByItsFirstEntryAndSomeNamesHoldOneDepth) {
  for (const ImageFormatEntry& entry : ImageFormatEntries()) {
    SCOPED_TRACE(entry.name);
    // Several names can share one format, so the check goes from format to name and back; starting
    // from an alias would not return the same name.
    EXPECT_EQ(ImageFormatFromName(ImageFormatName(entry.format)), entry.format);
    // Compares addresses, so the lookup must return the table's own entry, and two entries with
    // the same name would fail.
    EXPECT_EQ(FindImageFormatEntry(entry.name), &entry);
  }
  EXPECT_EQ(FindImageFormatEntryOfPath("a/scan.PBM")->onlyBitsPerPixel, 1);
  EXPECT_EQ(FindImageFormatEntryOfPath("scan.pgm")->onlyBitsPerPixel, 8);
  // Here 0 means the name sets no depth, while pbm and pgm fix it at 1 and 8 although all three
  // share one format.
  EXPECT_EQ(FindImageFormatEntryOfPath("scan.pnm")->onlyBitsPerPixel, 0);
  EXPECT_STREQ(ImageFormatName(ImageFormat::kTiff), "tiff");
}

TEST(CheckWritableDestination, NamesTheProblemBeforeAnyScan) {
  TempDir dir;
  EXPECT_EQ(CheckWritableDestination(dir.File("a.png")), "");
  EXPECT_NE(CheckWritableDestination(dir.File("missing/a.png")), "");
  // An existing folder is refused as a destination, just like a path whose folder is missing.
  EXPECT_NE(CheckWritableDestination(dir.Path().string()), "");
}

}  // namespace
}  // namespace host
