// Looks at documents with tools that did not write them: poppler's pdfinfo, pdffonts, pdftoppm
// and pdftotext, qpdf, exiftool, libtiff's tiffinfo, and libjpeg for JPEG files. Also makes the pictures that
// documents are scanned from, among them a paragraph set in a real font for the OCR tests.
#pragma once

#include <string>
#include <vector>

#include "tests/fakes/image_reader.h"

namespace fakes {

struct ToolResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};
ToolResult RunTool(const std::string& command);
std::string Quoted(const std::string& path);

struct PdfPageSize {
  double width = 0, height = 0;  // points
};
// Page sizes from pdfinfo, one per page.
std::vector<PdfPageSize> PdfPageSizes(const std::string& path);
// The pages rendered back in gray at `dpi` by pdftoppm (into files beside `path`).
std::vector<ReadImage> RenderPdf(const std::string& path, int dpi);
// The images of the pages as pdfimages takes them out, pixel for pixel.
std::vector<ReadImage> PdfImages(const std::string& path);
std::string PdfText(const std::string& path);

// A row of pdffonts.
struct PdfFont {
  std::string name;
  bool embedded = false;
  bool unicodeMap = false;
  std::string line;  // as pdffonts printed it, for messages
};
std::vector<PdfFont> PdfFonts(const std::string& path);
// A field of pdfinfo ("Title", "Producer"), empty when it does not show it; dates as the file
// writes them when `rawDates`.
std::string PdfInfoField(const std::string& path, const std::string& field, bool rawDates = false);
// An XMP property as exiftool reads it, by group and name ("pdfaid:Part", "xmp:CreateDate").
std::string XmpField(const std::string& path, const std::string& tag);
// The "enc" column of pdfimages -list: how each image is stored ("ccitt", "image", "jpeg").
std::vector<std::string> PdfImageEncodings(const std::string& path);

std::vector<ReadImage> ReadTiffPages(const std::string& path);
ReadImage ReadJpeg(const std::string& path);

// Picture files to scan from. 8-bit gray, `dpi` stored in the file.
void WritePngPicture(const std::string& path, const ReadImage& picture);
void WriteJpegPicture(const std::string& path, const ReadImage& picture, int quality);
// A paragraph of text (UTF-8) set in DejaVu Serif at `points` and `dpi`, black on white, lines
// broken to fit `widthInches`.
ReadImage RenderParagraph(const std::string& text, double points, int dpi, double widthInches);

// The words of a text, ASCII letters in lower case. A word is a run of ASCII letters and digits and,
// with `anyScript`, of the bytes of characters beyond ASCII.
std::vector<std::string> Words(const std::string& text, bool anyScript = false);
// The share of the words `expected` found in `found`, each as often as it is expected; 0 when none
// is expected.
double WordRecall(const std::vector<std::string>& expected, const std::vector<std::string>& found);

}  // namespace fakes
