// Documents in the host: pages kept, moved and saved in order; nothing left of a document that is
// not committed; the checks before any page.
#include "host/documents/document.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/ocr/ocr_engine.h"
#include "tests/fakes/document_tools.h"
#include "tests/fakes/output_capture.h"
#include "tests/fakes/small_file_system.h"
#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

using fakes::TempDir;

// A gray page whose every pixel is `shade`, `width` wide: pages told apart by both.
PageImage Page(int width, BYTE shade) {
  // Eight rows at 8 bits and 100 dpi; with these fixed, only width and shade tell two pages apart.
  PageImage page = BlankPage(ImageLayout{width, 8, 8, 100});
  std::fill(page.rows.begin(), page.rows.end(), shade);
  return page;
}

// A gray page of noise, which no format compresses: more than any writer buffers.
PageImage NoisePage(int side) {
  PageImage page = BlankPage(ImageLayout{side, side, 8, 100});
  // The seed is fixed, so each run builds the same noise and a failure can be repeated.
  std::uint32_t seed = 12345;
  // The unsigned product wraps modulo 2^32 by definition. The top byte is taken because the low
  // bits of such a generator repeat after a few steps, which a compressor could exploit.
  for (BYTE& sample : page.rows) sample = BYTE((seed = seed * 1103515245 + 12345) >> 24);
  return page;
}

TEST(Document, SavesItsPagesInTheOrderTheUserLeftThem) {
  TempDir dir;
  Document document;
  // Pages 0 to 3 get widths 10 to 13 and shades 0, 40, 80 and 120, so a width read back names the
  // page it came from.
  for (int i = 0; i < 4; ++i) document.Append(Page(10 + i, BYTE(40 * i)));
  document.Move(3, 0);  // 3 0 1 2
  document.Remove(2);   // 3 0 2
  // Three pages are left, so 3 is the first index past the end. Both refused calls must leave the
  // order alone, since the saves below still expect 3 0 2.
  EXPECT_THROW(document.Remove(3), std::out_of_range);
  EXPECT_THROW(document.Move(0, 3), std::out_of_range);
  document.Save(dir.File("doc.tif"), ImageFormat::kTiff);
  document.Save(dir.File("doc.pdf"), ImageFormat::kPdf);
  const std::vector<fakes::ReadImage> tiff = fakes::ReadTiffPages(dir.File("doc.tif"));
  const std::vector<fakes::ReadImage> pdf = fakes::PdfImages(dir.File("doc.pdf"));
  ASSERT_EQ(tiff.size(), 3u);
  ASSERT_EQ(pdf.size(), 3u);
  // Order 3 0 2 with width 10 + i gives 13, 10, 12.
  const int widths[] = {13, 10, 12};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(tiff[k].width, widths[k]);
    EXPECT_EQ(pdf[k].width, widths[k]);
    // The shade is compared between the two files, not with a constant: both writers must have
    // stored the same page at this place.
    EXPECT_EQ(pdf[k].gray[0], tiff[k].gray[0]);
  }
  EXPECT_THROW(document.Save(dir.File("doc.png"), ImageFormat::kPng), std::runtime_error) << "PNG holds one page";
}

// A long save tells how far it is, a page at a time, and one that is stopped leaves nothing.
TEST(Document, SaveReportsEachPageCompleteAndStopsWithoutLeavingAFile) {
  Document document;
  // Pages go in as shared const images here, the other form that Append takes.
  for (int i = 0; i < 3; ++i) document.Append(std::make_shared<const PageImage>(Page(16 + i, BYTE(60 * i))));
  // One document serves all four saves, so neither a finished nor a stopped save may use up its
  // pages.
  for (const char* language : {"", "eng"}) {
    SCOPED_TRACE(std::string("OCR: ") + language);
    TempDir dir;
    WriterOptions options;
    options.ocrLanguage = language;
    std::vector<std::size_t> done;
    document.Save(dir.File("doc.pdf"), ImageFormat::kPdf, options,
                  SaveProgress{[&](std::size_t pages) { done.push_back(pages); }, {}});
    // The count is of pages complete: the first report is 1, and the last equals the page total.
    EXPECT_EQ(done, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(fakes::PdfImages(dir.File("doc.pdf")).size(), 3u);

    int asked = 0;
    // The answers are false, false, then true at the third question, so the save is stopped after
    // it has begun and not at its first question.
    const auto stopAfterOne = [&] { return ++asked > 2; };
    EXPECT_THROW(document.Save(dir.File("stopped.pdf"), ImageFormat::kPdf, options, SaveProgress{{}, stopAfterOne}),
                 SaveStopped);
    // The finished doc.pdf shares this directory, so the check is by name: whatever does not start
    // with it can only come from the stopped save.
    for (const std::string& name : dir.Entries()) {
      EXPECT_TRUE(name.starts_with("doc.pdf")) << name << ": something of the stopped save is left";
    }
  }
}

// Pages are read at once on several threads, the first page the longest so that its text comes
// last: each page still gets its own words, the pages stay in order, and progress counts up.
TEST(Document, PagesReadAtOnceEachKeepTheirOwnTextInOrder) {
  TempDir dir;
  const char* cities[] = {"Lisbon", "Madrid", "Vienna", "Prague"};
  Document document;
  for (int k = 0; k < 4; ++k) {
    std::string text;
    for (int i = 0; i < (k == 0 ? 60 : 6); ++i) text += std::string(cities[k]) + " ";
    const fakes::ReadImage picture = fakes::RenderParagraph(text, 12, 200, 6);
    PageImage page = BlankPage(ImageLayout{picture.width, picture.height, 8, 200});
    std::copy(picture.gray.begin(), picture.gray.end(), page.rows.begin());
    document.Append(std::move(page));
  }
  WriterOptions options;
  options.ocrLanguage = "eng";
  std::vector<std::size_t> done;
  document.Save(dir.File("doc.pdf"), ImageFormat::kPdf, options,
                SaveProgress{[&](std::size_t pages) { done.push_back(pages); }, {}});
  EXPECT_EQ(done, (std::vector<std::size_t>{1, 2, 3, 4}));
  for (int k = 0; k < 4; ++k) {
    const std::string n = std::to_string(k + 1);
    const std::string text =
        fakes::RunTool("pdftotext -f " + n + " -l " + n + " " + fakes::Quoted(dir.File("doc.pdf")) + " -").output;
    for (int other = 0; other < 4; ++other) {
      EXPECT_EQ(text.find(cities[other]) != std::string::npos, other == k) << "page " << n << ": " << text;
    }
  }
}

// A gray page in a PDF is its PNG's compressed data: the same pixels back, and no more bytes
// than the PNG (whose file adds its header and chunks around them), at each setting.
TEST(DocumentWriter, AGrayPdfPageCostsWhatItsPngCosts) {
  TempDir dir;
  // Smooth shades with a little grain, as in a photograph: what the predictors are for.
  PageImage page = NoisePage(300);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 300; ++x) {
      BYTE& sample = page.rows[std::size_t(y) * 300 + std::size_t(x)];
      sample = BYTE(128 + 100 * std::sin(x / 17.0) * std::cos(y / 23.0) + sample % 4);
    }
  }
  const auto shared = std::make_shared<const PageImage>(page);
  for (Compression compression : {Compression::kFast, Compression::kDefault, Compression::kSmall}) {
    SCOPED_TRACE(static_cast<int>(compression));
    WriterOptions options;
    options.compression = compression;
    // A plain PDF, so that what is measured is the page's image; an archival one adds its metadata
    // and colour profile, the same few kilobytes whatever the page.
    options.pdfPlain = true;
    auto pdf = OpenDocumentWriter(dir.File("page.pdf"), ImageFormat::kPdf, options);
    pdf->AddPage(shared);
    pdf->Commit();
    auto png = OpenImageWriter(dir.File("page.png"), ImageFormat::kPng, page.layout, options);
    for (std::int32_t y = 0; y < page.layout.height; ++y) png->WriteRow(page.rows.data() + std::size_t(y) * 300);
    png->Commit();
    const std::vector<fakes::ReadImage> images = fakes::PdfImages(dir.File("page.pdf"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].gray, page.rows);
    const auto pdfBytes = std::filesystem::file_size(dir.File("page.pdf"));
    const auto pngBytes = std::filesystem::file_size(dir.File("page.png"));
    EXPECT_LT(pdfBytes, pngBytes + 2000) << "a PDF's own objects are a kilobyte or so";
  }
}

TEST(DocumentWriter, LeavesNothingUntilCommittedAndRefusesAnEmptyDocument) {
  for (ImageFormat format : {ImageFormat::kPdf, ImageFormat::kTiff}) {
    SCOPED_TRACE(ImageFormatName(format));
    TempDir dir;
    const std::string path = dir.File("doc");
    // The unnamed stream closes at the end of this statement, so the text is on disk before a
    // writer opens the same path.
    std::ofstream(path) << "earlier";
    {
      // The inner scope destroys the writer without a Commit, which is how a document is given up.
      // The old file must survive that with its text unchanged.
      auto writer = OpenDocumentWriter(path, format);
      writer->AddPage(std::make_shared<const PageImage>(Page(9, 100)));
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"doc"}) << "no temporary file is left";
    std::ifstream in(path);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "earlier");
    auto empty = OpenDocumentWriter(path, format);
    // A document without pages is refused at Commit, not at opening, because pages may still be
    // added until then.
    EXPECT_THROW(empty->Commit(), std::runtime_error);
    auto bad = OpenDocumentWriter(path, format);
    PageImage wrong = Page(9, 100);
    // The layout still promises a full page while the samples are one byte short. AddPage has to
    // notice, or a writer would read past the end of the buffer.
    wrong.rows.pop_back();
    EXPECT_THROW(bad->AddPage(std::make_shared<const PageImage>(wrong)), std::runtime_error);
    // A pipe gets a document only once it is complete, so one given up sends nothing at all.
    auto reader = fakes::OutputCapture::Fifo(dir.File("pipe"));
    {
      auto writer = OpenDocumentWriter(dir.File("pipe"), format);
      // 400 x 400 samples are 160000 bytes of noise, enough to overflow a writer's buffer, so data
      // sent on too early would show up in the pipe.
      writer->AddPage(std::make_shared<const PageImage>(NoisePage(400)));
    }
    EXPECT_EQ(reader->Finish(), "");
  }
}

// A full disk is told at the page that did not fit, not after every page was scanned, and the
// document given up leaves the disk as it was.
TEST(DocumentWriter, AFullDiskIsToldAtThePageThatDidNotFit) {
  TempDir dir;
  const fakes::SmallFileSystem disk(dir.Path() / "disk", 256 * 1024);
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  constexpr int kPages = 40;  // 40 KB each: six times what the disk holds
  const auto page = std::make_shared<const PageImage>(NoisePage(200));
  for (ImageFormat format : {ImageFormat::kPdf, ImageFormat::kTiff}) {
    SCOPED_TRACE(ImageFormatName(format));
    const std::string path = disk.File("doc");
    std::ofstream(path) << "earlier";
    int added = 0;
    try {
      auto writer = OpenDocumentWriter(path, format);
      for (; added < kPages; ++added) writer->AddPage(page);
      writer->Commit();
      ADD_FAILURE() << "a document of " << kPages << " pages fit a disk of 256 KB";
    } catch (const WriteError& error) {
      EXPECT_NE(std::string(error.what()).find(std::strerror(ENOSPC)), std::string::npos) << error.what();
    }
    EXPECT_LE(added, 10) << "the full disk was told only after page " << added;
    std::ifstream in(path);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.File("")), {}), 1) << "no temporary file is left";
  }
}

TEST(DocumentWriter, RefusesWhatItCannotStore) {
  TempDir dir;
  WriterOptions ocr;
  ocr.ocrLanguage = "eng";
  // Asking for OCR with TIFF is refused when the writer is opened, before a page is handed over.
  EXPECT_THROW(OpenDocumentWriter(dir.File("a.tif"), ImageFormat::kTiff, ocr), std::runtime_error);
  EXPECT_THROW(OpenDocumentWriter(dir.File("a.jpg"), ImageFormat::kJpeg), std::runtime_error);
  EXPECT_THROW(OpenImageWriter(dir.File("a.jpg"), ImageFormat::kJpeg, ImageLayout{8, 8, 1, 100}), std::runtime_error);
  EXPECT_THROW(OpenDocumentWriter(dir.File("missing/a.pdf"), ImageFormat::kPdf), std::runtime_error);
  // The refusals must come before a file is created, so not even an empty one may remain.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST(OcrLanguage, NamesStayInsideTheLanguageData) {
  for (const char* good : {"eng", "eng+deu", "chi_sim", "deu+eng+fra"})
    EXPECT_EQ(CheckOcrLanguageName(good), "") << good;
  // An empty result means accepted. These names have an empty part beside a plus, or a slash, dot,
  // blank or semicolon that could lead outside the data directory or be misread.
  for (const char* bad : {"", "+", "eng+", "+eng", "eng++deu", "../eng", "eng/x", "e ng", "eng;rm"}) {
    EXPECT_NE(CheckOcrLanguageName(bad), "") << bad;
  }
  // This name is well formed but has no language data, so the failure comes from loading the
  // engine and not from the name check.
  EXPECT_THROW(OcrEngine("xqz"), std::runtime_error);
}

TEST(OcrLanguage, InstalledLanguagesAreTheDataFilesThatNameALanguage) {
  TempDir dir;
  // Three of these count as languages. The osd data detects orientation and script, a hyphen is
  // not allowed in a name, and notes.txt has another extension.
  for (const char* file : {"fra.traineddata", "eng.traineddata", "osd.traineddata", "chi_sim.traineddata",
                           "bad-name.traineddata", "notes.txt"}) {
    std::ofstream(dir.File(file)) << "data";
  }
  // A directory with a fitting name must not be listed, as it is not a data file.
  std::filesystem::create_directory(dir.File("deu.traineddata"));
  const char* before = std::getenv("TESSDATA_PREFIX");
  // The text is copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string kept = before ? before : "";
  ::setenv("TESSDATA_PREFIX", dir.Path().c_str(), 1);
  const std::vector<std::string> languages = InstalledOcrLanguages();
  ::setenv("TESSDATA_PREFIX", dir.File("missing").c_str(), 1);
  const std::vector<std::string> none = InstalledOcrLanguages();
  // A variable that was unset is unset again rather than set to an empty text, which other code
  // could tell apart.
  if (before) {
    ::setenv("TESSDATA_PREFIX", kept.c_str(), 1);
  } else {
    ::unsetenv("TESSDATA_PREFIX");
  }
  // The names come back sorted, whatever order the directory lists its files in.
  EXPECT_EQ(languages, (std::vector<std::string>{"chi_sim", "eng", "fra"}));
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace host
