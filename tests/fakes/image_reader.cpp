/*
 * Decodes PNG, TIFF and PNM files into one common form, so images stored differently can be
 * compared sample by sample. The three readers share no state; each takes the header first and
 * then appends the rows to gray from top to bottom, undoing bit packing and inverted polarity on
 * the way. A file that cannot be opened is reported as a std::runtime_error.
 */
#include "tests/fakes/image_reader.h"

#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace fakes {

ReadImage ReadPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a decoding error by jumping back here with a non-zero result, which turns it
  // into an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("bad PNG " + path);
  }
  png_init_io(png, file);
  png_read_info(png, info);
  ReadImage image;
  image.width = int(png_get_image_width(png, info));
  image.height = int(png_get_image_height(png, info));
  image.bitsPerSample = png_get_bit_depth(png, info);
  png_uint_32 xres = 0, yres = 0;
  int unit = 0;
  // pHYs counts pixels per metre: 3937 * 0.0254 gives 99.9998, so compare with a tolerance. With
  // an unknown unit dpi stays 0.
  if (png_get_pHYs(png, info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER) image.dpi = xres * 0.0254;
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY) throw std::runtime_error("not gray");
  // bitsPerSample was taken earlier, so it keeps the stored depth although the rows now arrive as
  // one byte per pixel.
  if (image.bitsPerSample < 8) png_set_expand_gray_1_2_4_to_8(png);
  // Brings info up to date with the expansion; without it png_get_rowbytes would give the packed
  // size and the row buffer would be too small.
  png_read_update_info(png, info);
  std::vector<std::uint8_t> row(png_get_rowbytes(png, info));
  for (int y = 0; y < image.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    image.gray.insert(image.gray.end(), row.begin(), row.begin() + image.width);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return image;
}

ReadImage ReadTiff(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) throw std::runtime_error("cannot open " + path);
  ReadImage image;
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, photometric = 0, compression = 0, unit = 0;
  float xres = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  image.width = int(width);
  image.height = int(height);
  image.bitsPerSample = bits;
  image.compression = compression == COMPRESSION_CCITTFAX4       ? "g4"
                      : compression == COMPRESSION_ADOBE_DEFLATE ? "deflate"
                                                                 : "other";
  // The defaulted getter supplies inches when the file gives a resolution without a unit. Per
  // centimetre, 39.37 * 2.54 gives about 100 dpi.
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres) && TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit)) {
    image.dpi = unit == RESUNIT_CENTIMETER ? xres * 2.54 : xres;
  }
  std::vector<std::uint8_t> row(TIFFScanlineSize(tiff));
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) throw std::runtime_error("bad TIFF row");
    for (uint32_t x = 0; x < width; ++x) {
      std::uint8_t v = bits == 1 ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : row[x];
      // Min-is-white files store white as 0, so a set bit becomes 255 above and 0, black, here.
      if (photometric == PHOTOMETRIC_MINISWHITE) v = std::uint8_t(255 - v);
      image.gray.push_back(v);
    }
  }
  TIFFClose(tiff);
  return image;
}

ReadImage ReadPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string magic;
  in >> magic;
  // Reads the next header number, skipping whitespace and any run of # comments before it. Text
  // that is not a number yields 0.
  auto number = [&] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    int value = 0;
    in >> value;
    return value;
  };
  ReadImage image;
  image.width = number();
  image.height = number();
  const bool bilevel = magic == "P4";
  if (!bilevel && magic != "P5") throw std::runtime_error("not PBM or PGM");
  // PBM has no maxval field; the short circuit keeps number() from eating pixel data there.
  if (!bilevel && number() != 255) throw std::runtime_error("maxval");
  in.get();  // the one whitespace after the header
  image.bitsPerSample = bilevel ? 1 : 8;
  // PBM rows are padded to whole bytes: width 10 takes 2.
  const std::size_t rowBytes = bilevel ? std::size_t(image.width + 7) / 8 : std::size_t(image.width);
  std::vector<std::uint8_t> row(rowBytes);
  for (int y = 0; y < image.height; ++y) {
    in.read(reinterpret_cast<char*>(row.data()), std::streamsize(rowBytes));
    if (!in) throw std::runtime_error("short PNM");
    for (int x = 0; x < image.width; ++x) {
      // PBM: 1 is black.
      image.gray.push_back(bilevel ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255) : row[x]);
    }
  }
  // The rows must use up the file exactly.
  if (in.peek() != EOF) throw std::runtime_error("trailing bytes in PNM");
  return image;
}

}  // namespace fakes
