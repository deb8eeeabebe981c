// What libdozscan_pdf.so makes of a page's words and of the document's description, read back
// with poppler, qpdf and exiftool: every script in the text layer as Unicode, broken UTF-8
// repaired, the archival structure present, the dates in the writer's time zone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/documents/pdf_module.h"
#include "host/documents/utf8_text.h"
#include "tests/fakes/document_tools.h"
#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

// A white gray page of 800 x 400 pixels at 100 dpi with one line per word, written to `path`.
void WritePage(const std::string& path, const std::vector<std::string>& words, const PdfDocumentInfo& info) {
  // The stream is declared before the builder that writes to it, so it is destroyed after the
  // builder. The file is closed when the function returns, which is why the tests run their tools
  // on the path only afterwards.
  std::ofstream out(path, std::ios::binary);
  std::unique_ptr<PdfBuilder> builder = LoadPdfModule("write PDF").OpenBuilder(out, info);
  // One byte per pixel, 800 * 400 = 320,000 in all, matching the width and height set below.
  const std::vector<std::uint8_t> white(800 * 400, 255);
  PdfPageImage image;
  image.bytes = white;
  image.width = 800;
  image.height = 400;
  // PDF measures in points, 72 to the inch, so one pixel at 100 dpi is 0.72 points and the page
  // comes to 576 x 288 points.
  image.pointsPerPixel = 72.0 / 100;
  builder->BeginPage(image);
  std::vector<OcrLine> lines;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Lines start 30 pixels apart and are 25 high, so no two overlap. The longest list here has
    // nine words: the last starts at 10 + 8 * 30 = 250 and ends at 275, inside the page's 400
    // rows. A list of more than 13 words would run off the page.
    const int top = 10 + int(i) * 30;
    lines.push_back(OcrLine{top, top + 25, top + 20, {OcrWord{words[i], 20, top, 300, top + 25}}});
  }
  // The words go in when the page is ended, after its image was given to BeginPage, and Close
  // comes last, once no page is open.
  builder->EndPage(lines);
  builder->Close();
}

// A fixed producer and time let the tests compare the metadata with literal strings. The archival
// flag is left at its default, which the archival test relies on; the plain test switches it off.
PdfDocumentInfo Info() {
  PdfDocumentInfo info;
  info.producer = "dozscan 9.9";
  info.created = 1798798800;  // 2027-01-01 10:20:00 UTC
  return info;
}

// All nine words share one page, so the single font expected below has to serve every script at
// once. Reading the text back with a separate tool shows that the codes in the page map to the
// right Unicode, which the look of the page could not show.
TEST(PdfTextLayer, EveryScriptComesBackAsUnicodeFromAnEmbeddedFontWithAUnicodeMap) {
  struct Case {
    const char* script;
    const char* word;
  };
  const Case kCases[] = {
      {"Latin with diacritics", "Žluťoučký"},
      {"Greek", "Καλημέρα"},
      {"Cyrillic", "Здравствуйте"},
      {"Hebrew, right to left", "שלום"},
      {"Arabic, right to left", "مرحبا"},
      {"Chinese", "中文字"},
      {"Japanese", "ひらがな"},
      {"a ligature", "ﬁnd"},
      {"beyond the first plane", "𝔄𝔅"},
  };
  fakes::TempDir dir;
  const std::string path = dir.File("scripts.pdf");
  std::vector<std::string> words;
  for (const Case& c : kCases) words.push_back(c.word);
  WritePage(path, words, Info());

  // qpdf ends with 0 only when it finds neither errors nor warnings, so a file it merely had to
  // repair fails here too.
  EXPECT_EQ(fakes::RunTool("qpdf --check " + fakes::Quoted(path)).status, 0);
  const std::vector<fakes::PdfFont> fonts = fakes::PdfFonts(path);
  // An assertion, not an expectation, because the next lines read fonts[0].
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_TRUE(fonts[0].embedded) << fonts[0].line;
  EXPECT_TRUE(fonts[0].unicodeMap) << fonts[0].line;
  const std::string text = fakes::PdfText(path);
  for (const Case& c : kCases) {
    // Readers may put a right-to-left word in either order; it must be there one way.
    std::string reversed;
    // The word is reversed by code point, not by byte: a Hebrew letter takes two bytes in UTF-8
    // and 𝔄 takes four, and turning those round would give invalid text that never matches.
    std::vector<char32_t> letters;
    DecodeUtf8(c.word, [&letters](char32_t l) { letters.push_back(l); });
    for (auto it = letters.rbegin(); it != letters.rend(); ++it) AppendUtf8(reversed, *it);
    EXPECT_TRUE(text.find(c.word) != std::string::npos || text.find(reversed) != std::string::npos)
        << c.script << ": " << c.word << " is not in\n"
        << text;
  }
}

// Three kinds of damage are tried: bytes that can never occur in UTF-8, a lead byte followed by an
// ordinary character, and a sequence cut off at the end of the word. The sound characters around
// them must survive.
TEST(PdfTextLayer, BrokenUtf8FromTheRecogniserIsRepairedNotWritten) {
  fakes::TempDir dir;
  const std::string path = dir.File("broken.pdf");
  // The literals are split after \xFE because a hex escape takes in every hex digit that follows,
  // and "cd" would be read as part of it.
  WritePage(path,
            {"ab\xFF\xFE"
             "cd",
             "\xC3(x", "ok\xE2\x82"},
            Info());
  EXPECT_EQ(fakes::RunTool("qpdf --check " + fakes::Quoted(path)).status, 0);
  const std::string text = fakes::PdfText(path);
  EXPECT_TRUE(IsValidUtf8(text)) << text;
  // EF BF BD is U+FFFD, the replacement character. FF and FE each get one of their own, so two
  // stand between "ab" and "cd".
  EXPECT_NE(text.find("ab\xEF\xBF\xBD\xEF\xBF\xBD"
                      "cd"),
            std::string::npos)
      << text;
  // C3 announces a two-byte character, but "(" cannot continue it: only the C3 is replaced, and
  // the bracket is kept.
  EXPECT_NE(text.find("\xEF\xBF\xBD(x"), std::string::npos) << text;
  // E2 82 is the start of a three-byte character without its last byte; the two bytes together
  // become one replacement, not two.
  EXPECT_NE(text.find("ok\xEF\xBF\xBD"), std::string::npos) << text;
}

TEST(PdfTextLayer, AnArchivalDocumentIsPdfA2bWithItsOutputIntentAndMetadataEscaped) {
  fakes::TempDir dir;
  const std::string path = dir.File("archive.pdf");
  PdfDocumentInfo info = Info();
  // The title holds all five characters that XML reserves. It must come back unchanged both from
  // the XMP packet, where they need escaping, and from the Info dictionary, where they do not.
  info.title = "Fish & <Chips> \"quoted\" 'too'";
  info.author = "Ἀριστοτέλης";
  info.subject = "Отчёт";
  info.keywords = "a, b";
  // The offset is -210 minutes, so 10:20 UTC becomes 06:50 local time. The half hour and the minus
  // sign catch a writer that keeps only whole hours or loses the sign.
  info.utcOffsetMinutes = -(3 * 60 + 30);  // Newfoundland
  WritePage(path, {"word"}, info);

  EXPECT_EQ(fakes::RunTool("qpdf --check " + fakes::Quoted(path)).status, 0);
  // Part 2 with conformance B is how a file declares itself PDF/A-2b.
  EXPECT_EQ(fakes::XmpField(path, "pdfaid:Part"), "2");
  EXPECT_EQ(fakes::XmpField(path, "pdfaid:Conformance"), "B");
  EXPECT_EQ(fakes::XmpField(path, "dc:Title"), info.title);
  EXPECT_EQ(fakes::XmpField(path, "dc:Creator"), info.author);
  EXPECT_EQ(fakes::XmpField(path, "dc:Description"), info.subject);
  EXPECT_EQ(fakes::XmpField(path, "pdf:Keywords"), info.keywords);
  EXPECT_EQ(fakes::XmpField(path, "pdf:Producer"), "dozscan 9.9");
  EXPECT_EQ(fakes::XmpField(path, "xmp:CreatorTool"), "dozscan 9.9");
  EXPECT_EQ(fakes::XmpField(path, "xmp:CreateDate"), "2027:01:01 06:50:00-03:30");
  EXPECT_EQ(fakes::PdfInfoField(path, "Title"), info.title);
  EXPECT_EQ(fakes::PdfInfoField(path, "Author"), info.author);
  EXPECT_EQ(fakes::PdfInfoField(path, "Producer"), "dozscan 9.9");
  EXPECT_EQ(fakes::PdfInfoField(path, "Creator"), "dozscan 9.9");
  // The same moment as the XMP date, in the PDF's own notation, with the offset's hours and
  // minutes set off by apostrophes.
  EXPECT_EQ(fakes::PdfInfoField(path, "CreationDate", true), "D:20270101065000-03'30'");
  EXPECT_EQ(fakes::PdfInfoField(path, "ModDate", true), "D:20270101065000-03'30'");
  EXPECT_EQ(fakes::PdfInfoField(path, "Encrypted"), "no");

  // The output intent and its profile, the ID, and the metadata stream as it stands.
  const fakes::ToolResult json = fakes::RunTool("qpdf --json " + fakes::Quoted(path));
  ASSERT_EQ(json.status, 0);
  EXPECT_NE(json.output.find("\"/S\": \"/GTS_PDFA1\""), std::string::npos);
  EXPECT_NE(json.output.find("\"/DestOutputProfile\""), std::string::npos);
  const fakes::ToolResult trailer = fakes::RunTool("qpdf --show-object=trailer " + fakes::Quoted(path));
  EXPECT_NE(trailer.output.find("/ID ["), std::string::npos) << trailer.output;
  // The inner qpdf and sed find the object number of the first output profile, and the outer qpdf
  // prints that stream decoded. An ICC profile carries the signature "acsp" in bytes 36 to 39, so
  // the first 40 bytes are just enough. od -c sets the letters apart with three spaces, hence the
  // spacing in the string sought.
  const fakes::ToolResult icc = fakes::RunTool(
      "qpdf --show-object=$(qpdf --json " + fakes::Quoted(path) +
      " | sed -n 's/.*\"\\/DestOutputProfile\": \"\\([0-9]*\\) 0 R\".*/\\1/p' | head -1) --filtered-stream-data " +
      fakes::Quoted(path) + " | head -c 40 | od -An -c");
  EXPECT_NE(icc.output.find("a   c   s   p"), std::string::npos) << "an ICC profile: " << icc.output;
}

// With the archival flag off, the metadata stream and the output intent must be gone, while the
// title and the text layer stay.
TEST(PdfTextLayer, APlainDocumentHasNoArchivalPartsButKeepsItsDescription) {
  fakes::TempDir dir;
  const std::string path = dir.File("plain.pdf");
  PdfDocumentInfo info = Info();
  info.archival = false;
  info.title = "Plain";
  WritePage(path, {"word"}, info);
  EXPECT_EQ(fakes::RunTool("qpdf --check " + fakes::Quoted(path)).status, 0);
  EXPECT_EQ(fakes::PdfInfoField(path, "Metadata Stream"), "no");
  EXPECT_EQ(fakes::PdfInfoField(path, "Title"), "Plain");
  const fakes::ToolResult json = fakes::RunTool("qpdf --json " + fakes::Quoted(path));
  // The key is sought without its closing letter, so that the array's name, OutputIntents, and a
  // single OutputIntent both count as found.
  EXPECT_EQ(json.output.find("OutputIntent"), std::string::npos);
  EXPECT_NE(fakes::PdfText(path).find("word"), std::string::npos);
}

}  // namespace
}  // namespace host
