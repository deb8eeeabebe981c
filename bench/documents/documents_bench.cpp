// A gray A4 page of printed text at 300 dpi, as scanned, to a searchable PDF: the whole document
// with OCR, the recognition alone, and the PDF without a text layer, so the share of OCR shows.
// BM_DocumentRatios runs dozscan as a user does beside the usual tools on the same pages.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/documents/document.h"
#include "host/ocr/ocr_engine.h"
#include "tests/fakes/document_tools.h"

namespace {

// The numbers come from 210 × 297 mm: 210 / 25.4 × 300 is 2480.3 and 297 / 25.4 × 300 is 3507.9,
// both rounded.
constexpr int kWidth = 2480;  // A4 at 300 dpi
constexpr int kHeight = 3508;

const char kText[] =
    "Most of what people scan on a flatbed are documents: letters, invoices, contracts and the pages of "
    "a report. They keep them as one file, and they want to find a word in it later without reading every "
    "page again. A scanner that writes a searchable document saves them the trouble of typing the text. ";

// Rendered on the first call and shared afterwards, so a benchmark function that the library
// enters several times does not set the text again.
std::shared_ptr<const host::PageImage> TextPage() {
  static const std::shared_ptr<const host::PageImage> page = [] {
    std::string text;
    // The space that ends kText keeps the last word of one copy apart from the first word of the
    // next.
    for (int i = 0; i < 16; ++i) text += kText;
    const fakes::ReadImage set = fakes::RenderParagraph(text, 11, 300, 7.27);
    host::PageImage page = host::BlankPage(host::ImageLayout{kWidth, kHeight, 8, 300});
    // The paragraph goes to the top left corner and is cut to whichever of the two images is
    // smaller. At 8 bits a pixel is one byte, so kWidth serves as the row stride of the page while
    // set.width is that of the source.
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
    // Opening the writer inside the loop makes its setup count towards each document.
    auto document = host::OpenDocumentWriter(path, host::ImageFormat::kPdf, options);
    document->AddPage(page);
    document->Commit();
  }
  std::filesystem::remove(path);
  state.SetLabel(state.range(0) ? "gray A4 300 dpi, Flate, OCR (language data loaded each time)"
                                : "gray A4 300 dpi, Flate, no OCR");
}
// Wall time decides here, because the default CPU time leaves out waiting and work done on other
// threads.
BENCHMARK(BM_SearchablePdfOfOnePage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecognisePage(benchmark::State& state) {
  const auto page = TextPage();
  // Built before the loop, so loading the language stays out of the recognition time;
  // BM_LoadLanguage times that alone.
  host::OcrEngine engine("eng");
  std::size_t words = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter gives the words of one page and not a sum over the
    // iterations.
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

// ---------------------------------------------------------------------------------------------
// The programs side by side, as a user runs them, in rounds one right after the other on a
// shared machine; each figure is the median of the rounds (ratios of the rounds' own times).
// The references are Debian's tesseract (one process a page, one thread each), img2pdf with
// ocrmypdf, tiffcp and cjpeg; a reference that is not installed is left out (its counters 0).

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool Installed(const char* tool) { return fakes::RunTool(std::string("command -v ") + tool).status == 0; }

// Seconds `command` took, or a negative number when it failed.
double Timed(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const fakes::ToolResult result = fakes::RunTool(command);
  const double seconds = Seconds(start);
  if (result.status != 0) {
    std::fprintf(stderr, "failed (%d): %s\n%s\n", result.status, command.c_str(), result.output.c_str());
    return -1;
  }
  return seconds;
}

// The share of the page's words (each counted as often as it was printed) found in `pdf`'s text.
double WordRecall(const std::string& pdf, const std::vector<std::string>& printed) {
  return fakes::WordRecall(printed, fakes::Words(fakes::RunTool("pdftotext " + fakes::Quoted(pdf) + " -").output));
}

// Five letter pages of text at 300 dpi as PNG files, each page's paragraphs its own.
struct FivePages {
  std::filesystem::path dir;
  std::vector<std::string> files;
  std::vector<std::string> printed;  // every word of the five pages
};

const FivePages& Pages() {
  static const FivePages pages = [] {
    FivePages p;
    p.dir = std::filesystem::temp_directory_path() / ("dozscan-docs-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p.dir / "config");
    ::setenv("XDG_CONFIG_HOME", (p.dir / "config").c_str(), 1);
    const char* cities[] = {"Lisbon", "Madrid", "Vienna", "Prague", "Dublin"};
    for (int k = 0; k < 5; ++k) {
      std::string text;
      for (int i = 0; i < 15; ++i) text += std::string(cities[k]) + " writes: " + kText;
      fakes::ReadImage set = fakes::RenderParagraph(text, 11, 300, 7.5);
      fakes::ReadImage page;
      page.width = 2550;
      page.height = 3300;
      page.bitsPerSample = 8;
      page.dpi = 300;
      page.gray.assign(std::size_t(page.width) * std::size_t(page.height), 255);
      for (int y = 0; y < std::min(page.height, set.height); ++y) {
        std::copy_n(set.gray.begin() + std::ptrdiff_t(y) * set.width, std::min(page.width, set.width),
                    page.gray.begin() + std::ptrdiff_t(y) * page.width);
      }
      const std::string file = (p.dir / ("page" + std::to_string(k + 1) + ".png")).string();
      fakes::WritePngPicture(file, page);
      p.files.push_back(file);
      for (std::string& w : fakes::Words(text)) p.printed.push_back(std::move(w));
    }
    return p;
  }();
  return pages;
}

std::string Dozscan() {
  const char* program = std::getenv("DOZSCAN_PROGRAM");
  return fakes::Quoted(program != nullptr && *program != '\0' ? program : DOZSCAN_PROGRAM);
}

// dozscan scanning the five files as pages of one run, with `extra` options.
std::string DozscanPages(const FivePages& p, const std::string& extra) {
  std::string command = Dozscan() + " scan --mode gray --resolution 300 -x 215.9 -y 279.4 --batch-count 5";
  for (const std::string& file : p.files) command += " --image " + fakes::Quoted(file);
  return command + " " + extra + " >/dev/null";
}

std::string In(const FivePages& p, const std::string& name) { return fakes::Quoted((p.dir / name).string()); }

// range(0): the rounds.
void BM_DocumentRatios(benchmark::State& state) {
  const FivePages& p = Pages();
  const bool tesseract = Installed("tesseract"), ocrmypdf = Installed("ocrmypdf") && Installed("img2pdf");
  const bool tiffcp = Installed("tiffcp"), cjpeg = Installed("cjpeg");
  // The same pixels for tiffcp (uncompressed) and cjpeg as dozscan scans from the first file.
  const std::string first =
      Dozscan() + " scan --image " + fakes::Quoted(p.files[0]) + " --mode gray --resolution 300 -x 215.9 -y 279.4 -o ";
  if (Timed(first + In(p, "same.pgm")) < 0 || Timed(first + In(p, "deflated.tif")) < 0 ||
      (tiffcp && Timed("tiffcp -c none " + In(p, "deflated.tif") + " " + In(p, "same.tif")) < 0)) {
    state.SkipWithError("the reference pixels could not be made");
    return;
  }
  const std::string samePgm =
      Dozscan() + " scan --image " + In(p, "same.pgm") + " --mode gray --resolution 300 -x 215.9 -y 279.4 -o ";
  std::map<std::string, std::vector<double>> times;
  const auto add = [&](const std::string& name, double seconds) {
    if (seconds >= 0) times[name].push_back(seconds);
  };
  for (auto _ : state) {
    for (int round = 0; round < state.range(0); ++round) {
      add("ocr_pdf", Timed(DozscanPages(p, "--ocr -o " + In(p, "five.pdf"))));
      if (tesseract) {
        std::string all = "export OMP_THREAD_LIMIT=1; ";
        for (std::size_t k = 0; k < p.files.size(); ++k) {
          all += "tesseract " + fakes::Quoted(p.files[k]) + " " + In(p, "t" + std::to_string(k)) +
                 " pdf >/dev/null 2>&1 & ";
        }
        add("tesseract_parallel", Timed(all + "wait"));
      }
      if (ocrmypdf) {
        std::string images;
        for (const std::string& file : p.files) images += " " + fakes::Quoted(file);
        add("ocrmypdf", Timed("img2pdf" + images + " -o " + In(p, "images.pdf") + " && ocrmypdf -q " +
                              In(p, "images.pdf") + " " + In(p, "ocrmypdf.pdf")));
      }
      add("pdf", Timed(DozscanPages(p, "-o " + In(p, "plain.pdf"))));
      add("png", Timed(DozscanPages(p, "--batch=" + In(p, "plain%d.png"))));
      add("tiff", Timed(first + In(p, "page.tif")));
      if (tiffcp) add("tiffcp", Timed("tiffcp -c zip " + In(p, "same.tif") + " " + In(p, "tiffcp.tif")));
      // cjpeg reads the PGM, so dozscan is given the same PGM rather than the PNG it came from.
      add("jpeg", Timed(samePgm + In(p, "page.jpg")));
      if (cjpeg) add("cjpeg", Timed("cjpeg -quality 85 -outfile " + In(p, "cjpeg.jpg") + " " + In(p, "same.pgm")));
    }
  }
  for (const auto& [name, seconds] : times) state.counters[name + "_ms"] = 1000 * Median(seconds);
  const auto ratio = [&](const char* a, const char* b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < std::min(times[a].size(), times[b].size()); ++i) r.push_back(times[a][i] / times[b][i]);
    return Median(r);
  };
  if (tesseract) state.counters["ocr/tesseract"] = ratio("ocr_pdf", "tesseract_parallel");
  if (ocrmypdf) state.counters["ocr/ocrmypdf"] = ratio("ocr_pdf", "ocrmypdf");
  state.counters["pdf/png"] = ratio("pdf", "png");
  if (tiffcp) state.counters["tiff/tiffcp"] = ratio("tiff", "tiffcp");
  if (cjpeg) state.counters["jpeg/cjpeg"] = ratio("jpeg", "cjpeg");
  const auto size = [&](const std::string& name) {
    std::error_code ec;
    return double(std::filesystem::file_size(p.dir / name, ec));
  };
  double pngBytes = 0;
  for (int k = 1; k <= 5; ++k) pngBytes += size("plain" + std::to_string(k) + ".png");
  state.counters["pdf_size/png"] = pngBytes > 0 ? size("plain.pdf") / pngBytes : 0;
  if (tiffcp) state.counters["tiff_size/tiffcp"] = size("page.tif") / size("tiffcp.tif");
  state.counters["recall"] = WordRecall((p.dir / "five.pdf").string(), p.printed);
  if (ocrmypdf) state.counters["recall_ocrmypdf"] = WordRecall((p.dir / "ocrmypdf.pdf").string(), p.printed);
  std::filesystem::remove_all(p.dir);
}
BENCHMARK(BM_DocumentRatios)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
