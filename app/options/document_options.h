// The options of `dozscan scan` that make documents: several pages (--batch, --batch-count,
// --batch-prompt, --keep-partial) and how they are stored (--pdf-image, --jpeg-quality, --ocr,
// --ocr-lang, and what a PDF says of itself). PlanDocument checks them against the format and the scan mode and says
// where each page goes.
#pragma once

#include <optional>
#include <string>

#include "app/options/metadata_options.h"
#include "host/images/image_writer.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace app {

struct DocumentOptions {
  std::string batchPattern;  // --batch=PATTERN; empty for the default
  int batchCount = 0;
  int batchStart = 1;      // the number in the first page's name
  int batchIncrement = 1;  // added for each page after it
  bool batchPrompt = false;
  bool keepPartial = false;
  std::string pdfImage = "flate";
  int jpegQuality = 85;
  bool ocr = false;
  std::string ocrLanguage = "eng";
  MetadataOptions metadata;

  struct Given {
    CLI::Option* batch = nullptr;
    CLI::Option* batchCount = nullptr;
    CLI::Option* batchStart = nullptr;
    CLI::Option* batchIncrement = nullptr;
    CLI::Option* pdfImage = nullptr;
    CLI::Option* jpegQuality = nullptr;
    CLI::Option* ocrLanguage = nullptr;
  } given;
};

void AddDocumentOptions(CLI::App& command, DocumentOptions& options);

struct DocumentPlan {
  host::ImageFormat format = host::ImageFormat::kPng;
  host::WriterOptions writer;  // the options of the command line, with the document's own
  // All pages go into one file at `path` through a document writer (PDF, multi-page TIFF);
  // otherwise each page is a file of its own, named by `path` as a pattern when `perPageFiles`.
  bool document = false;
  bool perPageFiles = false;
  std::string path;
  int firstNumber = 1;  // of a file per page: the number of page 1, and the step between pages
  int numberStep = 1;
  std::optional<int> pages;  // nullopt: until the user types q at the prompt
  bool prompt = false;
  bool keepPartial = false;

  // The file of page `page` (from 1).
  std::string PathOfPage(int page) const;
};

struct PlanInput {
  std::string output;  // -o
  bool outputGiven = false;
  std::string format;          // --format; empty: from the file name
  int bitsPerPixel = 1;        // of the pages the scan mode gives: 1 or 8
  int pictures = 0;            // --image given this many times
  host::WriterOptions writer;  // what the command line says besides (--png-compression)
};

// Throws UsageError for a combination that cannot work, saying why.
DocumentPlan PlanDocument(const DocumentOptions& options, const PlanInput& input);

}  // namespace app
