// A gray A4 page of printed text at 300 dpi, as scanned, to a searchable PDF: the whole document
// with OCR, the recognition alone, and the PDF without a text layer, so the share of OCR shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/documents/document.h"
#include "host/documents/ocr_engine.h"
#include "tests/fakes/document_tools.h"

namespace {

constexpr int kWidth = 2480;  // A4 at 300 dpi
constexpr int kHeight = 3508;

const char kText[] =
    "Most of what people scan on a flatbed are documents: letters, invoices, contracts and the pages of "
    "a report. They keep them as one file, and they want to find a word in it later without reading every "
    "page again. A scanner that writes a searchable document saves them the trouble of typing the text. ";

std::shared_ptr<const host::PageImage> TextPage() {
  static const std::shared_ptr<const host::PageImage> page = [] {
    std::string text;
    for (int i = 0; i < 16; ++i) text += kText;
    const fakes::ReadImage set = fakes::RenderParagraph(text, 11, 300, 7.27);
    host::PageImage page = host::BlankPage(host::ImageLayout{kWidth, kHeight, 8, 300});
    for (int y = 0; y < std::min(kHeight, set.height); ++y) {
      std::copy_n(set.gray.begin() + std::ptrdiff_t(y) * set.width, std::min(kWidth, set.width),
                  page.rows.begin() + std::ptrdiff_t(y) * kWidth);
    }
    return std::make_shared<const host::PageImage>(std::move(page));
  }();
  return page;
}

std::string BenchPath() {
  return (std::filesystem::temp_directory_path() / ("dozscan-bench-" + std::to_string(::getpid()) + ".pdf")).string();
}

void BM_SearchablePdfOfOnePage(benchmark::State& state) {
  const auto page = TextPage();
  host::WriterOptions options;
  options.ocrLanguage = state.range(0) ? "eng" : "";
  const std::string path = BenchPath();
  for (auto _ : state) {
    auto document = host::OpenDocumentWriter(path, host::ImageFormat::kPdf, options);
    document->AddPage(page);
    document->Commit();
  }
  std::filesystem::remove(path);
  state.SetLabel(state.range(0) ? "gray A4 300 dpi, Flate, OCR (language data loaded each time)"
                                : "gray A4 300 dpi, Flate, no OCR");
}
BENCHMARK(BM_SearchablePdfOfOnePage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecognisePage(benchmark::State& state) {
  const auto page = TextPage();
  host::OcrEngine engine("eng");
  std::size_t words = 0;
  for (auto _ : state) {
    words = 0;
    for (const host::OcrLine& line : engine.Recognize(*page)) words += line.words.size();
  }
  state.counters["words"] = double(words);
  state.SetLabel("Tesseract on the gray A4 page");
}
BENCHMARK(BM_RecognisePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadLanguage(benchmark::State& state) {
  for (auto _ : state) host::OcrEngine engine("eng");
}
BENCHMARK(BM_LoadLanguage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
