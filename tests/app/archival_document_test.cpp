// Documents to keep: what `dozscan scan` writes by default is PDF/A-2b with every font embedded
// and a Unicode map, its text layer searchable in Cyrillic and Greek as in English, its metadata
// as given; a .txt file holds the text of every page. Each checked with a tool that did not write
// the file (pdffonts, pdfinfo, pdftotext, qpdf, exiftool).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "tests/fakes/document_tools.h"
#include "tests/fakes/dozscan_run.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"
#include "win16/platform.h"

namespace app {
namespace {

// About 40 words, so the recall limit of 0.95 leaves room for roughly two that are misread.
const char kEnglish[] =
    "Most of what people scan on a flatbed are documents: letters, invoices, contracts and the pages of "
    "a report. They keep them as one file, and they want to find a word in it later without reading every "
    "page again.";
// The wording has to stay far from kEnglish: the two-page test expects fewer than half of these
// words on the first page, and the two paragraphs share little more than "the", "of", "on", "and"
// and "to".
const char kEnglishAgain[] =
    "The quick brown fox jumps over the lazy dog while the careful clerk files the receipts of March, "
    "and the old ledger on the shelf waits for its turn to be scanned before the office closes tonight.";
const char kRussian[] =
    "Большинство людей сканируют на планшетном сканере документы: письма, счета, договоры и страницы "
    "отчётов. Они хранят их в одном файле и хотят позже найти в нём слово, не читая каждую страницу снова.";
const char kGreek[] =
    "Οι περισσότεροι άνθρωποι σαρώνουν έγγραφα: επιστολές, τιμολόγια, συμβόλαια και σελίδες αναφορών. "
    "Τα κρατούν σε ένα αρχείο και θέλουν αργότερα να βρουν μια λέξη χωρίς να διαβάσουν ξανά κάθε σελίδα.";

// The share of `expected`'s words that `text` holds, each as often as it is expected; words of any
// script.
double Found(const std::string& expected, const std::string& text) {
  // This is recall alone: extra words in the text do not lower it, so a page holding both
  // paragraphs would score full marks for each. The two-page test therefore also checks that the
  // second paragraph is missing from the first page.
  return fakes::WordRecall(fakes::Words(expected, true), fakes::Words(text, true));
}

class ArchivalDocumentTest : public ::testing::Test {
 protected:
  // Reset on both sides of a case, so that it neither starts from what an earlier one left in the
  // platform nor hands on its own state.
  void SetUp() override { win16::ResetPlatform(); }
  void TearDown() override { win16::ResetPlatform(); }

  int Run(std::vector<std::string> args) { return fakes::RunDozscan(std::move(args), out, err); }
  std::string File(const std::string& name) const { return dir.File(name); }

  // The paragraph set at 12 points and 300 dpi as a picture, and the scan options that lay it on
  // the glass whole.
  std::vector<std::string> Paragraph(const std::string& name, const std::string& text) {
    const fakes::ReadImage picture = fakes::RenderParagraph(text, 12, 300, 6.5);
    fakes::WritePngPicture(File(name), picture);
    // The window is given in millimetres, hence 25.4 / 300 per pixel: a picture 1950 pixels wide
    // asks for 165.1 mm. The path must stay the second element, because the two-page test picks it
    // out by index.
    return {"--image",      File(name),
            "--resolution", "300",
            "-x",           std::to_string(picture.width * 25.4 / 300),
            "-y",           std::to_string(picture.height * 25.4 / 300)};
  }

  // Declared before config, whose path is built from it; as members are destroyed in reverse, the
  // configuration home is also given up before the directory.
  fakes::TempDir dir;
  fakes::ScopedConfigHome config{dir.Path() / "config"};
  std::ostringstream out;
  std::ostringstream err;
};

// Appends to its own copy of a and leaves b alone, so one option list such as page or a4 can serve
// several runs.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ArchivalDocumentTest, ASearchablePdfIsPdfA2bWithItsFontsEmbeddedAndItsDescription) {
  const std::vector<std::string> page = Paragraph("english.png", kEnglish);
  ASSERT_EQ(Run(Join({"scan", "--mode", "lineart", "--ocr", "--title", "Quarterly report", "--author", "Zoë Ångström",
                      "-o", File("doc.pdf")},
                     page)),
            0)
      << err.str();
  const std::string pdf = File("doc.pdf");
  // qpdf exits with 2 for errors and 3 for warnings, so 0 demands a file with neither.
  EXPECT_EQ(fakes::RunTool("qpdf --check " + fakes::Quoted(pdf)).status, 0);
  const std::vector<fakes::PdfFont> fonts = fakes::PdfFonts(pdf);
  // Without a font the loop below would pass having checked nothing.
  ASSERT_FALSE(fonts.empty());
  for (const fakes::PdfFont& font : fonts) {
    EXPECT_TRUE(font.embedded) << font.line;
    EXPECT_TRUE(font.unicodeMap) << font.line;
  }
  // These two fields are the file's own claim to be PDF/A-2b; the embedded fonts above and the
  // output intent below are part of what that claim rests on.
  EXPECT_EQ(fakes::XmpField(pdf, "pdfaid:Part"), "2");
  EXPECT_EQ(fakes::XmpField(pdf, "pdfaid:Conformance"), "B");
  const fakes::ToolResult json = fakes::RunTool("qpdf --json " + fakes::Quoted(pdf));
  // The JSON holds dictionary names with their slash and in quotes, so both belong to the text
  // searched for.
  EXPECT_NE(json.output.find("\"/OutputIntents\""), std::string::npos);
  EXPECT_NE(json.output.find("\"/DestOutputProfile\""), std::string::npos);
  EXPECT_EQ(fakes::PdfInfoField(pdf, "Title"), "Quarterly report");
  // Compared byte for byte in UTF-8, where ë, Å and ö take two bytes each, so an encoding slip on
  // the way in or out shows here.
  EXPECT_EQ(fakes::PdfInfoField(pdf, "Author"), "Zoë Ångström");
  // rfind with start 0 can match only at the beginning, which makes this a prefix test that leaves
  // the version after the name open.
  EXPECT_EQ(fakes::PdfInfoField(pdf, "Producer").rfind("dozscan ", 0), 0u) << fakes::PdfInfoField(pdf, "Producer");
  EXPECT_EQ(fakes::PdfInfoField(pdf, "Creator"), fakes::PdfInfoField(pdf, "Producer"));
  EXPECT_GE(Found(kEnglish, fakes::PdfText(pdf)), 0.95) << fakes::PdfText(pdf);

  ASSERT_EQ(Run(Join({"scan", "--mode", "lineart", "--ocr", "--pdf-plain", "-o", File("plain.pdf")}, page)), 0)
      << err.str();
  // pdfinfo reports no XMP metadata for the plain form, yet its text layer must be as complete as
  // the archival one's.
  EXPECT_EQ(fakes::PdfInfoField(File("plain.pdf"), "Metadata Stream"), "no");
  EXPECT_GE(Found(kEnglish, fakes::PdfText(File("plain.pdf"))), 0.95);
}

TEST_F(ArchivalDocumentTest, CyrillicAndGreekParagraphsAreSearchableAsEnglishIs) {
  struct Case {
    const char* language;
    const char* text;
  };
  for (const Case& c : {Case{"rus", kRussian}, Case{"ell", kGreek}}) {
    SCOPED_TRACE(c.language);
    const std::string pdf = File(std::string(c.language) + ".pdf");
    // The language has to be named, since a page is otherwise read in eng.
    ASSERT_EQ(Run(Join({"scan", "--mode", "gray", "--ocr", "--ocr-lang", c.language, "-o", pdf},
                       Paragraph(std::string(c.language) + ".png", c.text))),
              0)
        << err.str();
    EXPECT_EQ(fakes::RunTool("qpdf --check " + fakes::Quoted(pdf)).status, 0);
    const std::string text = fakes::PdfText(pdf);
    EXPECT_GE(Found(c.text, text), 0.95) << text;
  }
}

TEST_F(ArchivalDocumentTest, ATextFileOfTwoPagesHoldsEachPagesTextWithAFormFeedBetween) {
  const std::vector<std::string> first = Paragraph("first.png", kEnglish);
  const std::vector<std::string> second = Paragraph("second.png", kEnglishAgain);
  // The second picture is the larger one, so the glass takes both whole at its size.
  std::vector<std::string> args = {"scan", "--mode", "lineart", "-p", "--image", first[1]};
  args = Join(args, second);
  args.push_back("-o");
  args.push_back(File("notes.txt"));
  ASSERT_EQ(Run(args), 0) << err.str();
  EXPECT_NE(err.str().find("Page 1 of 2, text read in eng"), std::string::npos) << err.str();
  std::ifstream in(File("notes.txt"), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The form feed separates pages and does not end them, so two pages give one. The check has to
  // stop the test, because the substr calls below rely on the position found.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << text;
  const std::size_t feed = text.find('\f');
  EXPECT_GE(Found(kEnglish, text.substr(0, feed)), 0.95) << text;
  EXPECT_GE(Found(kEnglishAgain, text.substr(feed + 1)), 0.95) << text;
  EXPECT_LT(Found(kEnglishAgain, text.substr(0, feed)), 0.5) << "each page's text is its own";
}

TEST_F(ArchivalDocumentTest, ProgressSaysWhichLanguagesAPageIsReadIn) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case kCases[] = {
      {{"--ocr", "--ocr-lang", "ell", "-o", File("one.pdf")}, "Text read in ell\n"},
      // A text file is read without --ocr, in the language asked.
      {{"--ocr-lang", "rus+eng", "-o", File("one.txt")}, "Text read in rus+eng\n"},
      {{"--ocr", "--batch-count", "2", "-o", File("two.pdf")}, "Page 2 of 2, text read in eng\n"},
  };
  for (const Case& c : kCases) {
    // Without --image the built-in chart is scanned; only the progress text matters here, so a
    // small window will do.
    ASSERT_EQ(Run(Join({"scan", "-p", "--mode", "lineart", "-x", "40", "-y", "30"}, c.args)), 0) << err.str();
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
  }
}

TEST_F(ArchivalDocumentTest, ASearchableBilevelPageCostsAtMostTwoPercentMoreThanBefore) {
  // Before the archival form, this page (the test chart on A4 at 300 dpi, line art, with OCR) took
  // 123986 bytes beside a group 4 TIFF of 119510: the PDF is held to that ratio, plus 2 %.
  constexpr double kBefore = 123986.0 / 119510.0;
  const std::vector<std::string> a4 = {"--mode", "lineart", "--resolution", "300", "-x", "210", "-y", "297"};
  ASSERT_EQ(Run(Join({"scan", "--ocr", "-o", File("page.pdf")}, a4)), 0) << err.str();
  ASSERT_EQ(Run(Join({"scan", "-o", File("page.tif")}, a4)), 0) << err.str();
  const double pdf = double(std::filesystem::file_size(File("page.pdf")));
  const double tiff = double(std::filesystem::file_size(File("page.tif")));
  RecordProperty("pdf_bytes", std::to_string(std::lround(pdf)));
  std::cout << "searchable 1-bit A4 at 300 dpi: PDF/A " << pdf << " bytes, " << 100.0 * (pdf / tiff / kBefore - 1)
            << " % above before\n";
  // Beside a TIFF of 119510 bytes the PDF may take 1.02 * 123986, about 126465 bytes. Measuring
  // against the TIFF lets a change of the chart move both sides together.
  EXPECT_LE(pdf, 1.02 * kBefore * tiff);
  EXPECT_FALSE(fakes::PdfFonts(File("page.pdf")).empty()) << "the page has a text layer";
}

TEST_F(ArchivalDocumentTest, MetadataThatNoReaderCanShowIsAUsageError) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::string long1001(1001, 'a');
  // The bytes C2 9B are U+009B in UTF-8, and the literal is split after them because the hex
  // escape would otherwise take the b as a further digit. A lone E9 opens a three-byte sequence
  // that never follows.
  const Case kCases[] = {
      {"a control character", {"--title", "one\ntwo"}},
      {"an escape", {"--author", "\x1b[31mred"}},
      {"a C1 control",
       {"--subject",
        "a\xC2\x9B"
        "b"}},
      {"invalid UTF-8", {"--title", "caf\xE9"}},
      {"more than 1000 bytes", {"--author", long1001}},
      {"a title for a PNG", {"--title", "T", "--format", "png"}},
      {"--pdf-plain for a TIFF", {"--pdf-plain", "--format", "tiff"}},
  };
  for (const Case& c : kCases) {
    const std::string file = File("refused");
    // Cases with more than two arguments bring their own --format, so their file name gets no
    // extension that could be the cause of the refusal instead.
    EXPECT_EQ(Run(Join({"scan", "-o", file + (c.args.size() > 2 ? "" : ".pdf")}, c.args)), 2) << c.name;
    EXPECT_FALSE(err.str().empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(file + ".pdf") || std::filesystem::exists(file)) << c.name;
  }
  // Exactly 1000 bytes are still accepted, one fewer than the refused case, and must come back
  // uncut.
  ASSERT_EQ(Run({"scan", "--mode", "lineart", "--title", std::string(1000, 'a'), "-o", File("long.pdf")}), 0)
      << err.str();
  EXPECT_EQ(fakes::PdfInfoField(File("long.pdf"), "Title"), std::string(1000, 'a'));
}

}  // namespace
}  // namespace app
