/*
 * Turns the document options of a scan into a plan of pages, files and storage. AddDocumentOptions
 * binds each option to a field of DocumentOptions, which must therefore outlive the parse, and
 * keeps some option pointers so that PlanDocument can tell a typed value from a default.
 * PlanDocument settles the format first, since most later checks depend on it, and throws
 * UsageError at the first conflict. The finished plan then names each page's file through
 * PathOfPage.
 */
#include "app/options/document_options.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <vector>

#include "app/options/output_format.h"
#include "app/options/settings_options.h"
#include "host/documents/document.h"
#include "host/files/output_target.h"
#include "host/ocr/ocr_engine.h"

namespace app {
namespace {

// A field equal to its default does not show whether the user typed it; the option's count does.
bool Given(const CLI::Option* option) { return option != nullptr && option->count() > 0; }

// A pattern names each page with one %d (or %0Nd, N a digit); %% is a percent sign. It is expanded
// here, never handed to printf.
std::string CheckPattern(const std::string& pattern) {
  int numbers = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // In "%03d" this skips the "03" and lands on the d. "%5d" and "%0d" are refused, as is a lone
    // % at the end.
    if (j + 1 < pattern.size() && pattern[j] == '0' && std::isdigit(static_cast<unsigned char>(pattern[j + 1]))) j += 2;
    if (j >= pattern.size() || pattern[j] != 'd') return "--batch needs a pattern with %d for the page number";
    ++numbers;
    // Continues after the d, so "%d%d" counts two numbers and is refused below.
    i = j;
  }
  if (numbers != 1) return "--batch needs a pattern with exactly one %d for the page number";
  return {};
}

// Expects a pattern that CheckPattern would accept: it reads past each % without checking again.
std::string ExpandPattern(const std::string& pattern, long long page) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    if (pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t width = 0;
    std::size_t j = i + 1;
    if (pattern[j] == '0') {
      width = std::size_t(pattern[j + 1] - '0');
      j += 2;
    }
    std::string number = std::to_string(page);
    // Pads but never cuts: with "%03d", 7 becomes "007" and 1234 stays as it is.
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    out += number;
    i = j;
  }
  return out;
}

// The languages this machine can read, so the user need not look for the data files.
std::string OcrLanguageHelp() {
  std::string help = "the language of the text, as Tesseract names it, several joined by + (default eng); installed: ";
  const std::vector<std::string> languages = host::InstalledOcrLanguages();
  if (languages.empty()) help += "none";
  for (std::size_t i = 0; i < languages.size(); ++i) help += (i > 0 ? ", " : "") + languages[i];
  return help + " (Debian's tesseract-ocr-LANG packages add more)";
}

}  // namespace

void AddDocumentOptions(CLI::App& command, DocumentOptions& o) {
  auto& g = o.given;
  // The value is optional. A bare --batch leaves the pattern empty, which PlanDocument takes as
  // the default name.
  g.batch = command
                .add_option("--batch", o.batchPattern,
                            "one file per page, named by PATTERN with %d for the page number (default out%d.EXT)")
                ->expected(0, 1)
                ->type_name("[=PATTERN]");
  g.batchCount = command.add_option("--batch-count", o.batchCount, "scan this many pages")->check(CLI::Range(1, 10000));
  command.add_flag("--batch-prompt", o.batchPrompt,
                   "wait for Enter before each page; q ends the document with the pages so far");
  g.batchStart = command.add_option("--batch-start", o.batchStart, "the number in the first file's name (default 1)")
                     ->check(CLI::Range(0, 1'000'000'000));
  // Negative steps count downwards. Zero is refused because every page would then get the same
  // file name.
  g.batchIncrement =
      command.add_option("--batch-increment", o.batchIncrement, "the step between the files' numbers (default 1)")
          ->check(
              CLI::Range(-1'000'000, 1'000'000) &
              CLI::Validator(
                  [](std::string& v) { return v == "0" ? std::string("the step cannot be 0") : std::string(); }, ""));
  command.add_flag("--keep-partial", o.keepPartial,
                   "when a page of a PDF or multi-page TIFF fails, keep the pages scanned before it (the files "
                   "of --batch are kept as each page is done)");
  g.pdfImage = command.add_option("--pdf-image", o.pdfImage, "how a PDF stores gray pages: flate (lossless) or jpeg")
                   ->check(CLI::IsMember({"flate", "jpeg"}));
  g.jpegQuality = command.add_option("--jpeg-quality", o.jpegQuality, "JPEG quality, 1 to 100 (default 85)")
                      ->check(CLI::Range(1, 100));
  command.add_flag("--ocr", o.ocr, "add a searchable text layer to each PDF page (a .txt file is always read)");
  // The help text is built at once, so the installed languages are looked up whenever these
  // options are added.
  g.ocrLanguage = command.add_option("--ocr-lang", o.ocrLanguage, OcrLanguageHelp());
  AddMetadataOptions(command, o.metadata);
}

std::string DocumentPlan::PathOfPage(int page) const {
  // Computed in 64 bits: start 1,000,000,000 with step 1,000,000 gives 10,999,000,000 for page
  // 10000, beyond an int.
  return perPageFiles ? ExpandPattern(path, firstNumber + (static_cast<long long>(page) - 1) * numberStep) : path;
}

DocumentPlan PlanDocument(const DocumentOptions& o, const PlanInput& in) {
  const auto& g = o.given;
  DocumentPlan plan;
  plan.writer = in.writer;
  const bool batch = Given(g.batch);
  if (batch && in.outputGiven) {
    throw UsageError("--batch names the files by its pattern; give the pattern as --batch=PATTERN instead of -o");
  }
  if (!batch && in.output.empty()) throw UsageError("-o needs a file name, or - for standard output");
  // Without --batch no file is numbered, so these would have no effect; the message names
  // --batch-start first if both are given.
  if (!batch && (Given(g.batchStart) || Given(g.batchIncrement))) {
    throw UsageError(std::string(Given(g.batchStart) ? "--batch-start" : "--batch-increment") +
                     " numbers the files of --batch; give --batch too");
  }
  if (batch && !o.batchPattern.empty()) {
    if (const std::string problem = CheckPattern(o.batchPattern); !problem.empty()) throw UsageError(problem);
  }

  // The format: --format and the name of the file (or of the pattern) agree with each other and
  // with the depth of the pages; a batch without a pattern has no name to tell it by, like standard
  // output, and is PNG unless --format says else.
  const std::string named = batch ? o.batchPattern : in.output;
  plan.format = ChooseImageFormat(in.format, named.empty() ? host::kStandardOutputPath : named, in.bitsPerPixel);
  const bool pdf = plan.format == host::ImageFormat::kPdf;
  const bool jpeg = plan.format == host::ImageFormat::kJpeg;
  // A text file is what recognition reads: --ocr goes without saying.
  const bool text = plan.format == host::ImageFormat::kText;
  const bool ocr = o.ocr || text;

  if (ocr && !pdf && !text) {
    throw UsageError("--ocr adds a text layer to PDF pages; write a PDF (-o FILE.pdf) or text (-o FILE.txt) to use it");
  }
  if (Given(g.ocrLanguage) && !ocr) throw UsageError("--ocr-lang needs --ocr, or a text file (-o FILE.txt)");
  if (o.metadata.Given() && !pdf) {
    throw UsageError("--title, --author, --subject, --keywords and --pdf-plain describe a PDF; the output is not one");
  }
  plan.writer.metadata = o.metadata.texts;
  plan.writer.pdfPlain = o.metadata.pdfPlain;
  if (Given(g.pdfImage) && !pdf)
    throw UsageError("--pdf-image says how a PDF stores its pages; the output is not a PDF");
  const bool pdfJpeg = pdf && o.pdfImage == "jpeg";
  // One bit per pixel means line art or halftone, which JPEG storage in a PDF does not take.
  if (pdfJpeg && in.bitsPerPixel == 1) {
    throw UsageError("--pdf-image jpeg stores gray pages only; line art and halftone pages are stored as group 4");
  }
  // Only a typed quality is refused; the default of 85 passes for any format.
  if (Given(g.jpegQuality) && !jpeg && !pdfJpeg) {
    throw UsageError("--jpeg-quality applies to JPEG files and to PDF pages with --pdf-image jpeg");
  }
  // The language name is checked and handed to the writer only when text is to be recognised.
  if (ocr) {
    if (const std::string problem = host::CheckOcrLanguageName(o.ocrLanguage); !problem.empty()) {
      throw UsageError(problem);
    }
    plan.writer.ocrLanguage = o.ocrLanguage;
  }
  plan.writer.jpegQuality = o.jpegQuality;
  plan.writer.pdfJpeg = pdfJpeg;

  // How many pages: as asked, else until q at the prompt, else one per picture.
  if (Given(g.batchCount)) {
    // A count wins over the prompt. With the prompt alone, pages stays unset, meaning until q;
    // with neither, three pictures give 3 pages and none gives 1.
    plan.pages = o.batchCount;
  } else if (!o.batchPrompt) {
    plan.pages = std::max(1, in.pictures);
  }
  // An open-ended run counts as several pages, since its length is not known yet.
  const bool severalPages = !plan.pages || *plan.pages > 1;
  plan.prompt = o.batchPrompt;
  plan.keepPartial = o.keepPartial;

  // Returns before the single-file rules below, so in a batch even a PDF or TIFF is one file per
  // page and document stays false.
  if (batch) {
    plan.perPageFiles = true;
    plan.firstNumber = o.batchStart;
    plan.numberStep = o.batchIncrement;
    // These names are made only when no pattern was typed. JPEG, TIFF and PNM get their usual
    // extensions instead of the format's name, and PNM's depends on depth: pbm for 1 bit, pgm
    // otherwise.
    plan.path = o.batchPattern.empty() ? std::string("out%d.") + (jpeg ? "jpg" : host::ImageFormatName(plan.format))
                                       : o.batchPattern;
    if (plan.format == host::ImageFormat::kTiff && o.batchPattern.empty()) plan.path = "out%d.tif";
    if (plan.format == host::ImageFormat::kPnm && o.batchPattern.empty())
      plan.path = in.bitsPerPixel == 1 ? "out%d.pbm" : "out%d.pgm";
    return plan;
  }
  plan.path = in.output;
  // From here all pages share one path, so a format that holds a single page is refused when
  // several are planned.
  if (host::HoldsManyPages(plan.format)) {
    // A single TIFF page keeps the plain one-page file; a PDF is always a document.
    plan.document = pdf || severalPages;
  } else if (severalPages) {
    throw UsageError(std::string("a ") + host::ImageFormatName(plan.format) +
                     " file holds one page; give --batch for a file per page, or write a PDF or TIFF");
  }
  return plan;
}

}  // namespace app
