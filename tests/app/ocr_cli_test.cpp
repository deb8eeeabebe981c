// dozscan reading the text of a document's pages, run as a person runs it, its messages on a real
// terminal: a stop while the last page's text is read keeps the file that was there, and progress
// says when the text is being read.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/child_process.h"
#include "tests/fakes/document_tools.h"
#include "tests/fakes/temp_dir.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// TextPage strings copies of this together, so the trailing space matters: without it the last
// word of one copy would run into the first word of the next.
const char kText[] =
    "Most of what people scan on a flatbed are documents: letters, invoices, contracts and the pages of "
    "a report. They keep them as one file, and they want to find a word in it later without reading every "
    "page again. ";

// A page dense with text, so that reading it takes a good while on any machine.
struct TextPage {
  // Renders fourteen copies of kText, writes the picture into dir and turns its pixel size into
  // millimetres at 300 pixels per inch, so that a scan with these values covers the whole page:
  // 2250 pixels would give 2250 * 25.4 / 300 = 190.5.
  explicit TextPage(const fakes::TempDir& dir) : path(dir.File("text.png")) {
    std::string text;
    for (int i = 0; i < 14; ++i) text += kText;
    const fakes::ReadImage page = fakes::RenderParagraph(text, 11, 300, 7.5);
    fakes::WritePngPicture(path, page);
    width = std::to_string(page.width * 25.4 / 300);
    height = std::to_string(page.height * 25.4 / 300);
  }
  // Kept as text because they go straight onto the command line after --image, -x and -y. The
  // picture lies in the TempDir passed in, so that folder has to outlive the scans that use it.
  std::string path, width, height;
};

// A file that cannot be opened reads as an empty string, so comparing with "precious\n" also fails
// when the target has been deleted.
std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(OcrCli, AStopWhileTheLastPageIsReadKeepsTheOldFile) {
  fakes::TempDir dir;
  const TextPage page(dir);
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGINT, as Ctrl-C sends it", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round writes the target afresh, so a file spoilt under one signal cannot make the next
    // round fail. The temporary stream closes at the end of its statement, which puts the text on
    // disk before dozscan starts.
    const std::string target = dir.File("doc.pdf");
    std::ofstream(target) << "precious\n";
    fakes::ChildProcess dozscan(DOZSCAN_PROGRAM,
                                {"scan", "--image", page.path, "--mode", "gray", "--resolution", "300", "-x",
                                 page.width, "-y", page.height, "--ocr", "--batch-count", "2", "-p", "-o", target},
                                fakes::ChildProcess::ErrorOutput::kTerminal);
    // With --batch-count 2 the second page is the last, so the signal is sent when both pages have
    // been scanned and only the text is outstanding. Signalling without this wait could stop the
    // scan at an earlier step and test something else.
    ASSERT_TRUE(dozscan.AwaitErrorText("Page 2: reading the text", 60s)) << dozscan.Errors();
    dozscan.Signal(c.signal);
    EXPECT_EQ(dozscan.Wait(60s), 1) << dozscan.Errors();
    EXPECT_NE(dozscan.Errors().find("Scan Stopped."), std::string::npos) << dozscan.Errors();
    EXPECT_EQ(Contents(target), "precious\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"doc.pdf", "text.png"})) << "no temporary file is left";
  }
}

TEST(OcrCli, ProgressNamesEachPageWhoseTextIsReadAndARecognizerThatReadsNoTextFails) {
  fakes::TempDir dir;
  const TextPage page(dir);
  const std::string target = dir.File("doc.pdf");
  {
    // This run has to finish reading both pages. The same millimetres at 100 dpi give a third of
    // the pixels each way compared with the 300 dpi of the stop test.
    fakes::ChildProcess dozscan(DOZSCAN_PROGRAM,
                                {"scan", "--image", page.path, "--mode", "gray", "--resolution", "100", "-x",
                                 page.width, "-y", page.height, "--ocr", "--batch-count", "2", "-p", "-o", target},
                                fakes::ChildProcess::ErrorOutput::kTerminal);
    EXPECT_EQ(dozscan.Wait(120s), 0) << dozscan.Errors();
    const std::string said = dozscan.Errors();
    // A text that is missing gives npos, the largest size_t, so a missing second message would
    // pass the less-than check below. The two checks against npos rule that out.
    const std::size_t first = said.find("Page 1: reading the text"), second = said.find("Page 2 of 2");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_NE(second, std::string::npos) << said;
    EXPECT_LT(first, second) << "the first page's text is read while the second is scanned";
    EXPECT_NE(said.find("Page 2: reading the text"), std::string::npos) << said;
  }
  // Replaces the PDF that the first run wrote, so that the last check can tell whether the failing
  // run touched the file.
  std::ofstream(target) << "precious\n";
  fakes::ChildProcess dozscan(DOZSCAN_PROGRAM, {"scan", "--ocr", "--ocr-lang", "eng+osd", "-o", target},
                              fakes::ChildProcess::ErrorOutput::kTerminal);
  EXPECT_EQ(dozscan.Wait(60s), 1) << dozscan.Errors();
  EXPECT_NE(dozscan.Errors().find("\"osd\" reads no text"), std::string::npos) << dozscan.Errors();
  EXPECT_EQ(dozscan.Errors().find("LSTM"), std::string::npos) << "the recognizer's own words stay out";
  EXPECT_EQ(Contents(target), "precious\n");
}

// What the loader opens for a PDF, as it tells with LD_DEBUG: the recognizer's libraries only for
// a PDF with a text layer.
TEST(OcrCli, APdfWithoutOcrLoadsNothingOfTheRecognizer) {
  fakes::TempDir dir;
  // Runs dozscan to its end and returns the file names from the loader's messages, which arrive on
  // standard error. LD_DEBUG has to be set before the child is started, as the loader reads it at
  // startup, and is removed again so that it does not stay in the test's own environment.
  const auto loaded = [&](const std::vector<std::string>& args) {
    setenv("LD_DEBUG", "files", 1);
    fakes::ChildProcess dozscan(DOZSCAN_PROGRAM, args, fakes::ChildProcess::ErrorOutput::kPipe);
    unsetenv("LD_DEBUG");
    EXPECT_EQ(dozscan.Wait(60s), 0) << dozscan.Errors();
    std::vector<std::string> files;
    std::istringstream lines(dozscan.Errors());
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find("file=");
      // Takes what stands between "file=" and the next space or semicolon. For "file=libc.so.6
      // [0]" with at = 10 the space is at 24, so 24 - 10 - 5 = 9 characters are kept. Without such
      // an end, substr stops at the end of the line.
      if (at != std::string::npos) files.push_back(line.substr(at + 5, line.find_first_of(" ;", at) - at - 5));
    }
    return files;
  };
  // Looks for a part of the name, so neither a folder in front nor a version behind it matters:
  // "libtesseract" is also found in "libtesseract.so.5".
  const auto holds = [](const std::vector<std::string>& files, const std::string& part) {
    for (const std::string& file : files) {
      if (file.find(part) != std::string::npos) return true;
    }
    return false;
  };
  const std::vector<std::string> plain = loaded({"scan", "-x", "20", "-y", "20", "-o", dir.File("plain.pdf")});
  // Shows that the loader's messages were really captured; with an empty list the checks for
  // absence below would pass without proving anything.
  EXPECT_TRUE(holds(plain, "libdozscan_pdf.so"));
  for (const char* recognizer : {"libdozscan_ocr.so", "libtesseract", "liblept", "libgomp"}) {
    EXPECT_FALSE(holds(plain, recognizer)) << recognizer;
  }
  const std::vector<std::string> searchable =
      loaded({"scan", "-x", "20", "-y", "20", "--ocr", "-o", dir.File("text.pdf")});
  EXPECT_TRUE(holds(searchable, "libtesseract")) << "the check sees the recognizer where it is loaded";
}

}  // namespace
}  // namespace app
