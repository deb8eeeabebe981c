// libdozscan_pdf.so and libdozscan_ocr.so as the host finds them: a PDF or OCR without its library
// is refused before anything is written, naming where it was looked for; no other format needs them.
#include "host/documents/pdf_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "host/documents/document.h"
#include "host/ocr/ocr_engine.h"
#include "host/ocr/ocr_module.h"
#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

// The module path names one folder of the test's own, which holds no library unless a test puts one
// there; the test program's folder holds none either.
class PdfModuleTest : public ::testing::Test {
 protected:
  // The old value is copied into a string before setenv, which may invalidate the pointer getenv
  // returned. No value and an empty value are kept apart, so that TearDown can restore either.
  void SetUp() override {
    const char* path = std::getenv("DOZ_MODULE_PATH");
    saved = path ? std::optional<std::string>(path) : std::nullopt;
    std::filesystem::create_directory(modules);
    setenv("DOZ_MODULE_PATH", modules.c_str(), 1);
  }
  // The environment belongs to the whole process, so a path left behind would change where later
  // tests look for the library. A variable that was unset is removed again, not set to an empty
  // text.
  void TearDown() override {
    if (saved) {
      setenv("DOZ_MODULE_PATH", saved->c_str(), 1);
    } else {
      unsetenv("DOZ_MODULE_PATH");
    }
  }

  // What `open` threw, or "" when it did not.
  static std::string Failure(const std::function<void()>& open) {
    // Only std::runtime_error and its subclasses are turned into text. Another exception type
    // passes through and fails the test.
    try {
      open();
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "";
  }

  fakes::TempDir dir;
  // Initialised from dir, so it must stay declared after it: members are set up in the order of
  // their declaration.
  std::filesystem::path modules = dir.Path() / "modules";
  std::optional<std::string> saved;
};

std::shared_ptr<const PageImage> GrayPage() { return std::make_shared<const PageImage>(BlankPage({16, 8, 8, 100})); }

TEST_F(PdfModuleTest, WithoutTheLibraryAPdfOrOcrSaysWhereItLookedAndNothingIsWritten) {
  const std::string kept = dir.File("kept.pdf");
  std::ofstream(kept) << "earlier";
  const std::string notFound = std::string(kPdfLibraryFile) + " was not found in " + modules.string() + ", ";
  const std::string ocrNotFound = std::string(kOcrLibraryFile) + " was not found in " + modules.string() + ", ";
  WriterOptions ocr;
  ocr.ocrLanguage = "eng";
  const struct {
    const char* what;
    std::function<void()> open;
    const char* said;
  } cases[] = {
      {"a document", [&] { OpenDocumentWriter(kept, ImageFormat::kPdf); }, "cannot write PDF: "},
      {"a searchable document", [&] { OpenDocumentWriter(kept, ImageFormat::kPdf, ocr); }, "cannot write PDF: "},
      {"one page",
       [&] {
         OpenImageWriter(kept, ImageFormat::kPdf, {16, 8, 1, 100});
       },
       "cannot write PDF: "},
      {"a document to standard output", [&] { OpenDocumentWriter(kStandardOutputPath, ImageFormat::kPdf); },
       "cannot write PDF: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Failure(c.open).rfind(c.said + notFound, 0), 0u) << Failure(c.open);
  }
  const std::string recognition = Failure([] { OcrEngine engine("eng"); });
  EXPECT_EQ(recognition.rfind("cannot recognise text: " + ocrNotFound, 0), 0u) << recognition;
  EXPECT_EQ(CheckFormatAvailable(ImageFormat::kPdf).rfind("cannot write PDF: " + notFound, 0), 0u);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"kept.pdf", "modules"})) << "no temporary file is left";
  std::ifstream in(kept);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "earlier");

  // Every other format is the host's own.
  for (ImageFormat format : {ImageFormat::kPng, ImageFormat::kTiff, ImageFormat::kPnm, ImageFormat::kJpeg}) {
    EXPECT_EQ(CheckFormatAvailable(format), "") << ImageFormatName(format);
  }
  auto tiff = OpenDocumentWriter(dir.File("doc.tif"), ImageFormat::kTiff);
  tiff->AddPage(GrayPage());
  tiff->Commit();
  EXPECT_TRUE(std::filesystem::exists(dir.File("doc.tif")));
}

// The two libraries are apart: with the PDF library alone a PDF is written, and only its text
// layer needs the recognizer's.
TEST_F(PdfModuleTest, APdfNeedsOnlyThePdfLibraryAndOcrItsOwn) {
  ASSERT_TRUE(saved) << "the test programs name the build's module folder";
  std::filesystem::create_symlink(std::filesystem::path(*saved) / kPdfLibraryFile, modules / kPdfLibraryFile);
  auto document = OpenDocumentWriter(dir.File("a.pdf"), ImageFormat::kPdf);
  document->AddPage(GrayPage());
  document->Commit();
  EXPECT_TRUE(std::filesystem::exists(dir.File("a.pdf")));
  WriterOptions ocr;
  ocr.ocrLanguage = "eng";
  const std::string said = Failure([&] { OpenDocumentWriter(dir.File("b.pdf"), ImageFormat::kPdf, ocr); });
  EXPECT_EQ(said.rfind(std::string("cannot recognise text: ") + kOcrLibraryFile + " was not found in ", 0), 0u) << said;
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.pdf")));
}

TEST_F(PdfModuleTest, AFileOfTheLibrarysNameThatIsNoLibraryIsNamed) {
  std::ofstream(modules / kPdfLibraryFile) << "not a library";
  const std::string said = Failure([&] { OpenDocumentWriter(dir.File("a.pdf"), ImageFormat::kPdf); });
  EXPECT_EQ(said.rfind("cannot write PDF: ", 0), 0u) << said;
  // The file is present but cannot be loaded, so the message must give its full path, not just the
  // folders searched.
  EXPECT_NE(said.find((modules / kPdfLibraryFile).string()), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.pdf")));
}

TEST_F(PdfModuleTest, TheLibraryIsFoundWhereverTheModulePathSays) {
  ASSERT_TRUE(saved) << "the test programs name the build's module folder";
  // The folders are separated by colons. The first one is empty, so the search has to go on to the
  // second instead of giving up.
  setenv("DOZ_MODULE_PATH", (modules.string() + ":" + *saved).c_str(), 1);
  auto document = OpenDocumentWriter(dir.File("a.pdf"), ImageFormat::kPdf);
  document->AddPage(GrayPage());
  document->Commit();
  std::ifstream in(dir.File("a.pdf"));
  std::string header;
  in >> header;
  // Reading with >> stops at the first white space, so only the version line is compared and not
  // the binary data after it.
  EXPECT_EQ(header, "%PDF-1.5");
}

}  // namespace
}  // namespace host
