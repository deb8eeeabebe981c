/*
 * Runs command-line document tools through the shell and parses what they print or the files they
 * write, decodes TIFF and JPEG through their libraries, and makes gray pictures to scan. The PDF
 * readers share one path: quote the file name, run the tool, throw with its output when the exit
 * status is not 0, then pick out lines, columns or numbered files. Pictures travel as ReadImage
 * with one gray byte a pixel, rows from the top without padding, 0 black and 255 white. For OCR
 * checks, RenderParagraph draws a text, and Words and WordRecall score what was read back against
 * it.
 */
#include "tests/fakes/document_tools.h"

#include <ft2build.h>

#include "host/documents/utf8_text.h"
#include FT_FREETYPE_H
#include <sys/wait.h>
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fakes {

// The shell knows no escape inside single quotes, so a quote in the path closes the string, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Throws only when the pipe cannot be opened. A failing command is reported through the status and
// is left to the caller; a command the shell cannot find gives 127, with the shell's message in
// the output.
ToolResult RunTool(const std::string& command) {
  ToolResult result;
  // popen passes on standard output alone; the redirection adds the error text, which the callers
  // put into their exceptions.
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  // The output has been read to its end by now. Closing earlier could cut off a command that is
  // still writing.
  const int status = ::pclose(pipe);
  // A command ended by a signal has no exit code, so it gets -1, which callers treat like any
  // other failure.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::vector<PdfPageSize> PdfPageSizes(const std::string& path) {
  // With a page range pdfinfo prints a size line for each page instead of one for the document.
  // The high last page stands for "to the end".
  const ToolResult info = RunTool("pdfinfo -f 1 -l 100000 " + Quoted(path));
  if (info.status != 0) throw std::runtime_error("pdfinfo: " + info.output);
  std::vector<PdfPageSize> sizes;
  std::istringstream lines(info.output);
  std::string line;
  while (std::getline(lines, line)) {
    int page = 0;
    PdfPageSize size;
    // All three values must convert. "Page    1 size: 612 x 792 pts" gives 3, since a blank in the
    // format matches any run of blanks; "Page    1 rot: 0" stops after 1, and "Pages: 3" at 0.
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &size.width, &size.height) == 3) {
      sizes.push_back(size);
    }
  }
  return sizes;
}

namespace {

// The files a tool wrote as PREFIX-NNN.EXT, in the order of their numbers.
std::vector<std::string> NumberedFiles(const std::string& prefix, const std::string& extension) {
  std::vector<std::string> files;
  const std::filesystem::path dir = std::filesystem::path(prefix).parent_path();
  // For the prefix /tmp/a.pdf.page the stem is "a.pdf.page-", so the document itself and the files
  // of the other tool, "a.pdf.image-", do not match.
  const std::string stem = std::filesystem::path(prefix).filename().string() + "-";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem, 0) == 0 && entry.path().extension() == extension) files.push_back(entry.path().string());
  }
  // The tools number with as many digits as the last needs, so the names sort in page order.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// The page files stay beside the document after the call. -gray makes pdftoppm write PGM, hence
// the extension searched for and the reader used.
std::vector<ReadImage> RenderPdf(const std::string& path, int dpi) {
  const std::string prefix = path + ".page";
  const ToolResult run =
      RunTool("pdftoppm -gray -r " + std::to_string(dpi) + " " + Quoted(path) + " " + Quoted(prefix));
  if (run.status != 0) throw std::runtime_error("pdftoppm: " + run.output);
  std::vector<ReadImage> pages;
  for (const std::string& file : NumberedFiles(prefix, ".pgm")) pages.push_back(ReadPnm(file));
  return pages;
}

// pdfimages turns each image into PNG whatever its encoding in the document, so the result shows
// pixels only; PdfImageEncodings tells how they were stored.
std::vector<ReadImage> PdfImages(const std::string& path) {
  const std::string prefix = path + ".image";
  const ToolResult run = RunTool("pdfimages -png " + Quoted(path) + " " + Quoted(prefix));
  if (run.status != 0) throw std::runtime_error("pdfimages: " + run.output);
  std::vector<ReadImage> images;
  for (const std::string& file : NumberedFiles(prefix, ".png")) images.push_back(ReadPng(file));
  return images;
}

std::string PdfText(const std::string& path) {
  // The final dash sends the text to standard output, where RunTool collects it, instead of into a
  // file.
  const ToolResult run = RunTool("pdftotext " + Quoted(path) + " -");
  if (run.status != 0) throw std::runtime_error("pdftotext: " + run.output);
  return run.output;
}

std::vector<PdfFont> PdfFonts(const std::string& path) {
  const ToolResult run = RunTool("pdffonts " + Quoted(path));
  if (run.status != 0) throw std::runtime_error("pdffonts: " + run.output);
  // Two heading lines, then a font a line: its columns emb, sub and uni are the yes/no words
  // before the object number, whatever spaces the name or type hold.
  std::vector<PdfFont> fonts;
  std::istringstream lines(run.output);
  std::string line;
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
  }
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream words(line);
    for (std::string w; words >> w;) fields.push_back(w);
    // The name and the five columns counted from the end need six words. The check also keeps n -
    // 5 from wrapping below zero on a blank line.
    if (fields.size() < 6) continue;
    const std::size_t n = fields.size();
    PdfFont font;
    font.name = fields[0];
    // Counted from the end, because a type such as "CID TrueType" is two words. In "F CID TrueType
    // Identity-H yes yes yes 7 0" n is 9: word 4 is emb, word 6 is uni, and 7 and 8 are the object
    // number.
    font.embedded = fields[n - 5] == "yes";
    font.unicodeMap = fields[n - 3] == "yes";
    font.line = line;
    fonts.push_back(font);
  }
  return fonts;
}

std::string PdfInfoField(const std::string& path, const std::string& field, bool rawDates) {
  const ToolResult run = RunTool(std::string("pdfinfo ") + (rawDates ? "-rawdates " : "") + Quoted(path));
  if (run.status != 0) throw std::runtime_error("pdfinfo: " + run.output);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    // The colon belongs to the match, so that "Page" does not take the line "Pages:". The first
    // matching line wins.
    if (line.rfind(field + ":", 0) != 0) continue;
    // Skips the blanks that align the column. The search starts just behind the colon, so colons
    // within the value stay, and a line with nothing but blanks gives an empty string.
    const std::size_t value = line.find_first_not_of(' ', field.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return {};
}

std::string XmpField(const std::string& path, const std::string& tag) {
  // -s3 prints the bare value without the tag's name; only the line end has to come off for exact
  // comparisons.
  const ToolResult run = RunTool("exiftool -s3 -XMP-" + tag + " " + Quoted(path));
  if (run.status != 0) throw std::runtime_error("exiftool: " + run.output);
  std::string value = run.output;
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

std::vector<std::string> PdfImageEncodings(const std::string& path) {
  const ToolResult run = RunTool("pdfimages -list " + Quoted(path));
  if (run.status != 0) throw std::runtime_error("pdfimages: " + run.output);
  std::vector<std::string> encodings;
  std::istringstream lines(run.output);
  std::string line;
  // The column headings and the dashed rule below them.
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> columns;
    std::string column;
    while (fields >> column) columns.push_back(column);
    // The columns run page, num, type, width, height, color, comp, bpc, enc, so enc has index 8.
    // Shorter lines are passed over.
    if (columns.size() > 8) encodings.push_back(columns[8]);
  }
  return encodings;
}

std::vector<ReadImage> ReadTiffPages(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) throw std::runtime_error("cannot open " + path);
  std::vector<ReadImage> pages;
  // TIFFOpen has already read the first directory, so the body runs before TIFFReadDirectory moves
  // on; that returns 0 after the last page.
  do {
    ReadImage page;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, photometric = 0, compression = 0, unit = 0;
    float xres = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // A file may leave out the tag for bits per sample; the defaulted call then gives 1.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    // A missing unit counts as inch, the TIFF default. With another unit the resolution is not
    // dots per inch, and dpi keeps its initial value.
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres) && TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) &&
        unit == RESUNIT_INCH) {
      page.dpi = xres;
    }
    page.width = int(width);
    page.height = int(height);
    page.bitsPerSample = bits;
    page.compression = compression == COMPRESSION_CCITTFAX4       ? "g4"
                       : compression == COMPRESSION_ADOBE_DEFLATE ? "deflate"
                                                                  : "other";
    std::vector<std::uint8_t> row(TIFFScanlineSize(tiff));
    for (uint32_t y = 0; y < height; ++y) {
      if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) throw std::runtime_error("bad TIFF row in " + path);
      for (uint32_t x = 0; x < width; ++x) {
        // One-bit rows are packed with the leftmost pixel in the highest bit: x = 10 is byte 1,
        // shifted right by 5. A set bit becomes 255. Other depths are read as one byte a pixel.
        std::uint8_t v = bits == 1 ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
        // Where 0 means white, as is usual for fax pages, the value is turned round so that 255 is
        // white in each result.
        if (photometric == PHOTOMETRIC_MINISWHITE) v = std::uint8_t(255 - v);
        page.gray.push_back(v);
      }
    }
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}

namespace {

// manager must stay the first member: libjpeg holds a pointer to it, and OnJpegError casts that
// pointer back to the whole struct.
struct JpegTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// error_exit must not return, and libjpeg's own version ends the process. The jump leaves the C
// frames of the library and lands in ReadJpeg, which can then throw.
void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegTrap*>(info->err)->jump, 1); }

}  // namespace

ReadImage ReadJpeg(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  jpeg_decompress_struct info{};
  JpegTrap trap{};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = OnJpegError;
  ReadImage image;
  jpeg_create_decompress(&info);
  // setjmp returns 0 when first reached and 1 when OnJpegError jumps back. An error while reading
  // the header or the rows therefore frees the decoder and the file here before the exception.
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    throw std::runtime_error("bad JPEG " + path);
  }
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, 1);
  image.bitsPerSample = 8;
  // Unit 1 is dots per inch. Without a JFIF marker the density fields hold no value from the file.
  if (info.saw_JFIF_marker && info.density_unit == 1) image.dpi = info.X_density;
  // The component count describes the stored picture and is not changed by the conversion to gray
  // asked for below.
  image.compression = info.num_components == 1 ? "gray" : "color";
  // Must stand between the header, which sets the default output colour space, and the start of
  // decompression, which fixes it.
  info.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  image.width = int(info.output_width);
  image.height = int(info.output_height);
  image.gray.resize(std::size_t(image.width) * std::size_t(image.height));
  while (info.output_scanline < info.output_height) {
    // Each row is decoded straight into its place; libjpeg advances output_scanline itself, which
    // also ends the loop.
    JSAMPROW row[1] = {image.gray.data() + std::size_t(info.output_scanline) * std::size_t(image.width)};
    jpeg_read_scanlines(&info, row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return image;
}

void WritePngPicture(const std::string& path, const ReadImage& picture) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports a failure by jumping back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("cannot write " + path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (picture.dpi > 0) {
    // PNG stores whole pixels per metre, so 300 dpi becomes 11811 and reads back as slightly less
    // than 300.
    const auto perMetre = png_uint_32(std::lround(picture.dpi / 0.0254));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(picture.gray.data() + std::size_t(y) * std::size_t(picture.width)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void WriteJpegPicture(const std::string& path, const ReadImage& picture, int quality) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(picture.width);
  info.image_height = JDIMENSION(picture.height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // Needs the input colour space set above, and resets the density, so the density fields may only
  // be filled in afterwards.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, 1);
  info.density_unit = 1;
  info.X_density = UINT16(picture.dpi);
  info.Y_density = UINT16(picture.dpi);
  jpeg_start_compress(&info, 1);
  for (int y = 0; y < picture.height; ++y) {
    JSAMPROW row[1] = {const_cast<JSAMPROW>(picture.gray.data() + std::size_t(y) * std::size_t(picture.width))};
    jpeg_write_scanlines(&info, row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// Works in two passes, first breaking the text into lines by measured width and then drawing them,
// because the picture's height depends on the number of lines. For 6 inches at 300 dpi the margins
// are 150 pixels and the picture is 1800 + 300 = 2100 wide.
ReadImage RenderParagraph(const std::string& text, double points, int dpi, double widthInches) {
  const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType did not start");
  if (FT_New_Face(library, kFont, 0, &face) != 0) {
    FT_Done_FreeType(library);
    throw std::runtime_error(std::string("cannot load ") + kFont + " (fonts-dejavu-core)");
  }
  // FreeType takes sizes in 64ths of a point, so 12 points are 768. The width 0 means the same as
  // the height.
  FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(points * 64)), FT_UInt(dpi), FT_UInt(dpi));
  const int margin = dpi / 2;
  const int lineWidth = int(widthInches * dpi);
  // Metrics are in 64ths of a pixel too; the shift leaves whole pixels.
  const int lineHeight = int(face->size->metrics.height >> 6);
  const int ascender = int(face->size->metrics.ascender >> 6);

  // The text is UTF-8, so that paragraphs of other scripts can be set too.
  auto characters = [](const std::string& s) {
    std::vector<char32_t> out;
    host::DecodeUtf8(s, [&out](char32_t c) { out.push_back(c); });
    return out;
  };
  // Rounds down to whole pixels just as the drawing loop moves its pen, so measured and drawn
  // widths agree.
  auto advance = [&](char32_t c) {
    FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT);
    return int(face->glyph->advance.x >> 6);
  };
  // Break into lines of whole words.
  std::vector<std::string> lines;
  // Splitting at white space drops the line breaks and repeated blanks of the text.
  std::istringstream words(text);
  std::string word, line;
  auto widthOf = [&](const std::string& s) {
    int w = 0;
    for (char32_t c : characters(s)) w += advance(c);
    return w;
  };
  while (words >> word) {
    const std::string candidate = line.empty() ? word : line + " " + word;
    // A word wider than the line still gets a line of its own, as an empty line takes any word.
    if (!line.empty() && widthOf(candidate) > lineWidth) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.empty()) lines.push_back(line);

  ReadImage image;
  image.width = lineWidth + 2 * margin;
  image.height = int(lines.size()) * lineHeight + 2 * margin;
  image.bitsPerSample = 8;
  image.dpi = dpi;
  // Starts all white. An empty text gives a picture of just the upper and lower margins.
  image.gray.assign(std::size_t(image.width) * std::size_t(image.height), 255);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int penX = margin;
    const int baseline = margin + int(i) * lineHeight + ascender;
    for (char32_t c : characters(lines[i])) {
      FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER);
      const FT_GlyphSlot glyph = face->glyph;
      for (unsigned int row = 0; row < glyph->bitmap.rows; ++row) {
        for (unsigned int col = 0; col < glyph->bitmap.width; ++col) {
          const int x = penX + glyph->bitmap_left + int(col);
          // bitmap_top counts upwards from the baseline while rows count downwards, hence the
          // subtraction.
          const int y = baseline - glyph->bitmap_top + int(row);
          // Cuts off what an overlong word or an overhanging glyph would draw outside the picture.
          if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
          // Rows of the glyph are pitch bytes apart, which may be more than its width. Ink is
          // coverage, from 0 for none to 255 for full.
          const std::uint8_t ink = glyph->bitmap.buffer[row * unsigned(glyph->bitmap.pitch) + col];
          std::uint8_t& pixel = image.gray[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
          // Keeps the darker value, so that the empty corner of one glyph's box does not erase a
          // neighbour it overlaps.
          pixel = std::uint8_t(std::min<int>(pixel, 255 - ink));
        }
      }
      penX += int(glyph->advance.x >> 6);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return image;
}

std::vector<std::string> Words(const std::string& text, bool anyScript) {
  std::vector<std::string> words;
  std::string word;
  // The added blank ends the last word, which would otherwise never be pushed.
  for (char c : text + " ") {
    // isalnum and tolower are undefined for negative values, which a plain char can have for bytes
    // beyond ASCII. "Café 12" gives "caf" and "12", or "café" and "12" with anyScript.
    const auto u = static_cast<unsigned char>(c);
    if ((anyScript && u >= 0x80) || std::isalnum(u)) {
      word += char(std::tolower(u));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// Order does not matter and surplus words in found cost nothing. Expecting a, a, b and finding a,
// b, b scores 2 of 3, because the second a has no partner left.
double WordRecall(const std::vector<std::string>& expected, const std::vector<std::string>& found) {
  std::multiset<std::string> left(found.begin(), found.end());
  std::size_t hits = 0;
  for (const std::string& word : expected) {
    const auto at = left.find(word);
    if (at == left.end()) continue;
    // Erasing by iterator removes a single copy; erasing by value would remove all equal words.
    left.erase(at);
    ++hits;
  }
  return expected.empty() ? 0 : double(hits) / double(expected.size());
}

}  // namespace fakes
