// The document of a `dozscan ui` session: pages named by id through moves and removals, the memory
// it may take, saving as PDF beside the scans without replacing anything, a save that is stopped or
// fails; the sink that makes a page of each scan only once its file is written; the thumbnails.
#include "app/ui/document/session_document.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/ui/document/page_thumbnail.h"
#include "app/ui/session/file_and_page_sink.h"
#include "tests/fakes/document_tools.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/temp_dir.h"

namespace app::ui {
namespace {

using fakes::TempDir;
using json = nlohmann::json;

// A gray page `width` wide whose every pixel is `shade`: pages told apart in a PDF by both.
std::shared_ptr<const host::PageImage> GrayPage(int width, BYTE shade, int height = 12) {
  host::PageImage page = host::BlankPage(host::ImageLayout{width, height, 8, 100});
  std::fill(page.rows.begin(), page.rows.end(), shade);
  return std::make_shared<const host::PageImage>(std::move(page));
}

std::vector<PageId> Order(const SessionDocument& document) {
  std::vector<PageId> ids;
  const json state = document.State();
  for (const json& page : state.at("pages")) ids.push_back(page.at("id").get<PageId>());
  return ids;
}

// Waits for the running save to end; the state then says how it ended.
json SaveOver(const SessionDocument& document) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    json state = document.State();
    if (state.at("saving").is_null()) return state;
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the save did not end";
      return state;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

struct Fixture {
  TempDir dir;
  std::atomic<int> changes{0};
  SessionDocument document{dir.Path(), [this] { ++changes; }};
};

TEST(SessionDocument, PagesAreNamedByIdThroughMovesAndRemovals) {
  Fixture f;
  for (int i = 0; i < 4; ++i) f.document.Append(GrayPage(10 + i, BYTE(50 * i)), "scan-000" + std::to_string(i + 1));
  EXPECT_EQ(Order(f.document), (std::vector<PageId>{1, 2, 3, 4}));
  const std::uint64_t before = f.document.Version();

  EXPECT_EQ(f.document.MovePage(4, 0), std::nullopt);  // 4 1 2 3
  EXPECT_EQ(f.document.MovePage(1, 3), std::nullopt);  // 4 2 3 1
  EXPECT_EQ(f.document.RemovePage(2), std::nullopt);   // 4 3 1
  EXPECT_EQ(Order(f.document), (std::vector<PageId>{4, 3, 1}));
  EXPECT_EQ(f.document.Version(), before + 3) << "every change is a new version";

  struct Refused {
    const char* what;
    std::optional<Refusal> refusal;
    int status;
  };
  const Refused refused[] = {
      {"a page removed before", f.document.RemovePage(2), 404},
      {"a page never there", f.document.MovePage(99, 0), 404},
      {"a place past the end", f.document.MovePage(4, 3), 400},
      {"a stale version", f.document.ClearPages(before), 409},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(r.refusal.has_value());
    EXPECT_EQ(r.refusal->status, r.status);
  }
  EXPECT_EQ(Order(f.document), (std::vector<PageId>{4, 3, 1})) << "a refusal changes nothing";

  const json pages = f.document.State().at("pages");
  EXPECT_EQ(pages[0].at("scan"), "scan-0004");
  EXPECT_EQ(pages[0].at("width"), 13);
  EXPECT_EQ(pages[0].at("dpi"), 100);
  EXPECT_TRUE(f.document.Thumbnail(4).has_value());
  EXPECT_FALSE(f.document.Thumbnail(2).has_value()) << "a removed page has no thumbnail";
  EXPECT_GT(f.changes.load(), 0);

  EXPECT_EQ(f.document.ClearPages(f.document.Version()), std::nullopt);
  EXPECT_TRUE(Order(f.document).empty());
  EXPECT_EQ(f.document.State().at("bytes"), 0);
}

TEST(SessionDocument, TakesPagesOnlyWhileTheyFitItsMemory) {
  TempDir dir;
  SessionDocument document(
      dir.Path(), [] {}, DocumentLimits{2 * 10 * 12, 200});
  const host::ImageLayout layout{10, 12, 8, 100};
  EXPECT_EQ(document.WhyNoRoomFor(layout), std::nullopt);
  document.Append(GrayPage(10, 0), "a");
  document.Append(GrayPage(10, 0), "b");
  const auto full = document.WhyNoRoomFor(layout);
  ASSERT_TRUE(full.has_value());
  EXPECT_NE(full->find("2 pages"), std::string::npos) << *full;
  EXPECT_EQ(document.WhyNoRoomFor(host::ImageLayout{0, 0, 1, 100}), std::nullopt);
  EXPECT_EQ(document.RemovePage(1), std::nullopt);
  EXPECT_EQ(document.WhyNoRoomFor(layout), std::nullopt) << "a removed page gives its memory back";
}

TEST(SessionDocument, SavesThePagesInTheirOrderBesideTheScansReplacingNothing) {
  Fixture f;
  f.document.Append(GrayPage(20, 0), "scan-0001.png");
  f.document.Append(GrayPage(30, 128), "scan-0002.png");
  f.document.Append(GrayPage(40, 255), "scan-0003.png");
  ASSERT_EQ(f.document.MovePage(3, 0), std::nullopt);
  std::ofstream(f.dir.File("document-0001.pdf")) << "the user's own";
  std::filesystem::create_symlink("/etc/hostname", f.dir.File("document-0002.pdf"));

  ASSERT_EQ(f.document.SaveDocument({}), std::nullopt);
  // The save has the pages as they were when it began; the strip goes on meanwhile.
  EXPECT_EQ(f.document.RemovePage(1), std::nullopt);
  const json state = SaveOver(f.document);
  EXPECT_EQ(state.at("problem"), "");
  ASSERT_EQ(state.at("saved").size(), 1u);
  const json saved = state.at("saved")[0];
  EXPECT_EQ(saved.at("name"), "document-0003.pdf");
  EXPECT_EQ(saved.at("path"), f.dir.File("document-0003.pdf"));
  EXPECT_EQ(saved.at("pages"), 3);
  EXPECT_EQ(saved.at("ocr"), false);

  const std::vector<fakes::ReadImage> images = fakes::PdfImages(f.dir.File("document-0003.pdf"));
  ASSERT_EQ(images.size(), 3u);
  const int widths[] = {40, 20, 30};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(images[k].width, widths[k]) << "page " << k + 1;
  std::ifstream own(f.dir.File("document-0001.pdf"));
  std::string kept;
  std::getline(own, kept);
  EXPECT_EQ(kept, "the user's own");
  EXPECT_TRUE(std::filesystem::is_symlink(f.dir.File("document-0002.pdf")));
  EXPECT_EQ(f.document.SavedDocument("document-0003.pdf"), f.dir.Path() / "document-0003.pdf");
  EXPECT_EQ(f.document.SavedDocument("document-0001.pdf"), std::nullopt) << "not saved here";

  // A saved document that is no longer the file saved is not listed.
  std::filesystem::remove(f.dir.File("document-0003.pdf"));
  EXPECT_TRUE(f.document.State().at("saved").empty());
}

TEST(SessionDocument, RefusesASaveItCannotMakeAndTellsWhyOneFailed) {
  Fixture f;
  EXPECT_EQ(f.document.SaveDocument({})->status, 409) << "no pages";
  f.document.Append(GrayPage(16, 90, 16), "scan-0001.png");
  const auto unknown = f.document.SaveDocument({true, "xqz"});
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->status, 400);
  EXPECT_EQ(f.document.StopSaving()->status, 409) << "nothing to stop";

  std::filesystem::remove_all(f.dir.Path());
  ASSERT_EQ(f.document.SaveDocument({}), std::nullopt);
  const json state = SaveOver(f.document);
  EXPECT_TRUE(state.at("saved").empty());
  EXPECT_NE(state.at("problem").get<std::string>().find("the document was not saved: cannot write"), std::string::npos)
      << state.at("problem");
}

TEST(SessionDocument, ASaveWithTextRecognitionCanBeStoppedAndLeavesNothing) {
  Fixture f;
  for (int i = 0; i < 40; ++i) f.document.Append(GrayPage(400, BYTE(i * 5), 300), "scan");
  ASSERT_EQ(f.document.SaveDocument({true, ""}), std::nullopt);
  const auto again = f.document.SaveDocument({});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->status, 409) << "one save at a time";
  EXPECT_EQ(f.document.State().at("saving").at("language"), "eng") << "the default language";
  // Stopped halfway, with a page's text being recognised.
  const auto done = [&] {
    const json saving = f.document.State().at("saving");
    return saving.is_null() ? -1 : saving.value("done", 0);
  };
  for (int i = 0; i < 6000 && done() >= 0 && done() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(done(), 2) << "the save is under way";
  EXPECT_EQ(f.document.StopSaving(), std::nullopt);
  const json state = SaveOver(f.document);
  EXPECT_EQ(state.at("problem"), "the save was stopped; no file was written");
  EXPECT_EQ(f.dir.Entries(), std::vector<std::string>{}) << "no temporary file is left";

  // dozscan ends during a save: it waits for the page at hand, then leaves nothing either.
  ASSERT_EQ(f.document.SaveDocument({true, "eng"}), std::nullopt);
  f.document.Shutdown();
  EXPECT_TRUE(f.document.State().at("saving").is_null());
  EXPECT_TRUE(f.document.State().at("saved").empty());
  EXPECT_EQ(f.dir.Entries(), std::vector<std::string>{});
  EXPECT_EQ(f.document.SaveDocument({})->status, 503);
}

TEST(SessionDocument, AStopWhileTheLastPageIsRecognisedStillLeavesNothing) {
  Fixture f;
  // A blank first page is read at once; the last one is large and speckled, so that reading it
  // takes the recognition a long while even when both are read side by side.
  f.document.Append(std::make_shared<const host::PageImage>(host::BlankPage(host::ImageLayout{300, 200, 8, 300})),
                    "scan-0001.png");
  host::PageImage speckled = host::BlankPage(host::ImageLayout{1200, 1600, 8, 300});
  std::uint32_t seed = 1;
  for (BYTE& pixel : speckled.rows) {
    seed = seed * 1103515245u + 12345u;
    pixel = (seed >> 16) % 7 == 0 ? 0 : 255;
  }
  f.document.Append(std::make_shared<const host::PageImage>(std::move(speckled)), "scan-0002.png");
  ASSERT_EQ(f.document.SaveDocument({true, "eng"}), std::nullopt);
  // The first page's text is in: the last one's is being recognised, and nothing checks for a stop
  // again before the file is complete.
  for (int i = 0; i < 60000 && f.document.State().at("saving").value("done", 0) < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(f.document.State().at("saving").is_null()) << "the save ended before the stop";
  EXPECT_EQ(f.document.StopSaving(), std::nullopt);
  const json state = SaveOver(f.document);
  EXPECT_EQ(state.at("problem"), "the save was stopped; no file was written");
  EXPECT_TRUE(state.at("saved").empty());
  EXPECT_EQ(f.dir.Entries(), std::vector<std::string>{});
}

// A fixture for the sink: scans into numbered files of a folder, the pages kept in a list.
struct SinkFixture {
  TempDir dir;
  std::shared_ptr<host::NumberedFiles> series = std::make_shared<host::NumberedFiles>(dir.Path(), "scan-", ".png");
  std::optional<std::string> refusal;
  std::vector<std::pair<std::shared_ptr<const host::PageImage>, std::string>> kept;
  std::vector<std::string> notKept;

  FileAndPageSink Sink() {
    FileAndPageSink::Hooks hooks;
    hooks.target = [this](const host::ImageLayout&) {
      return host::ScanTarget{host::OutputTarget(series), host::ImageFormat::kPng};
    };
    hooks.refusePage = [this](const host::ImageLayout&) { return refusal; };
    hooks.keep = [this](std::shared_ptr<const host::PageImage> page, const std::string& name) {
      kept.emplace_back(std::move(page), name);
    };
    hooks.notKept = [this](const std::string& reason) { notKept.push_back(reason); };
    return FileAndPageSink(std::move(hooks), {});
  }
};

void ScanRows(host::LineSink& sink, const host::ImageLayout& layout, int rows) {
  sink.Begin(layout);
  std::vector<BYTE> row(host::PackedRowBytes(layout), 0x0F);
  for (int y = 0; y < rows; ++y) sink.WriteRows(row.data(), 1, row.size());
}

TEST(FileAndPageSink, MakesAPageOfAScanOnlyOnceItsFileIsWritten) {
  SinkFixture f;
  const host::ImageLayout layout{16, 4, 1, 100};
  {
    FileAndPageSink sink = f.Sink();
    ScanRows(sink, layout, 4);
    sink.Finish();
    ScanRows(sink, layout, 2);
    sink.Abandon();
  }
  ASSERT_EQ(f.kept.size(), 1u);
  EXPECT_EQ(f.kept[0].second, "scan-0001.png");
  EXPECT_EQ(f.kept[0].first->rows, std::vector<BYTE>(8, 0x0F));
  EXPECT_EQ(f.dir.Entries(), std::vector<std::string>{"scan-0001.png"}) << "the abandoned scan left nothing";

  // No room in the document: the file is written all the same.
  f.refusal = "the document is full";
  {
    FileAndPageSink sink = f.Sink();
    ScanRows(sink, layout, 4);
    sink.Finish();
  }
  EXPECT_EQ(f.kept.size(), 1u);
  EXPECT_EQ(f.notKept, std::vector<std::string>{"the document is full"});
  EXPECT_EQ(f.dir.Entries(), (std::vector<std::string>{"scan-0001.png", "scan-0002.png"}));

  // A file that cannot be written fails the scan, and no page is made of it.
  f.refusal.reset();
  std::filesystem::remove_all(f.dir.Path());
  FileAndPageSink sink = f.Sink();
  EXPECT_THROW(ScanRows(sink, layout, 4), host::WriteError);
  sink.Abandon();
  EXPECT_EQ(f.kept.size(), 1u);
}

fakes::ReadImage ReadThumbnail(const TempDir& dir, const Thumbnail& thumbnail) {
  const std::string path = dir.File("thumbnail.png");
  std::ofstream(path, std::ios::binary) << thumbnail.png;
  return fakes::ReadPng(path);
}

TEST(PageThumbnail, FitsTheBoxKeepingProportionsAndAveragesWhatEachPixelCovers) {
  TempDir dir;
  struct Case {
    int width, height, bits;
    int expectedWidth, expectedHeight;
  };
  const Case cases[] = {
      {850, 1400, 1, 121, 200},  // a page in line art
      {2000, 500, 8, 200, 50},   // wider than tall
      {60, 40, 8, 60, 40},       // smaller than the box: never enlarged
      {5000, 3, 1, 200, 1},      // a sliver still has a pixel each way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    host::PageImage page = host::BlankPage(host::ImageLayout{c.width, c.height, c.bits, 100});
    const Thumbnail thumbnail = MakeThumbnail(page, 200, 200);
    EXPECT_EQ(thumbnail.width, c.expectedWidth);
    EXPECT_EQ(thumbnail.height, c.expectedHeight);
    const fakes::ReadImage read = ReadThumbnail(dir, thumbnail);
    EXPECT_EQ(read.width, c.expectedWidth);
    EXPECT_EQ(read.height, c.expectedHeight);
  }
  // Line art of one-pixel stripes turns mid-gray rather than black or white; a half-black gray page
  // keeps its halves.
  host::PageImage stripes = host::BlankPage(host::ImageLayout{800, 800, 1, 100});
  std::fill(stripes.rows.begin(), stripes.rows.end(), BYTE(0xAA));
  const fakes::ReadImage gray = ReadThumbnail(dir, MakeThumbnail(stripes, 100, 100));
  for (const BYTE sample : gray.gray) ASSERT_NEAR(sample, 128, 1);
  host::PageImage halves = host::BlankPage(host::ImageLayout{400, 10, 8, 100});
  for (int y = 0; y < 10; ++y) std::fill_n(halves.rows.begin() + y * 400, 200, BYTE(0));
  const fakes::ReadImage split = ReadThumbnail(dir, MakeThumbnail(halves, 40, 40));
  ASSERT_EQ(split.width, 40);
  EXPECT_EQ(split.gray[0], 0);
  EXPECT_EQ(split.gray[19], 0);
  EXPECT_EQ(split.gray[20], 255);
  EXPECT_EQ(split.gray[39], 255);
}

// The strip's changes of a page: each keeps the page before it, so the last one can be undone, and
// says what it did; the document's memory follows the page's size.
TEST(SessionDocument, APageIsTurnedCroppedAndStraightenedAndItsLastChangeUndone) {
  Fixture f;
  host::PageImage marked = host::BlankPage(host::ImageLayout{30, 20, 8, 100});
  marked.rows[0] = 0;  // the top left pixel
  f.document.Append(std::make_shared<const host::PageImage>(std::move(marked)), "scan-0001.png");
  const auto page = [&f] { return f.document.State().at("pages")[0]; };
  using Kind = PageEdit::Kind;

  ASSERT_EQ(f.document.EditPage(1, {Kind::kRotateRight, {}}), std::nullopt);
  EXPECT_EQ(page().at("width"), 20);
  EXPECT_EQ(page().at("height"), 30);
  EXPECT_EQ(page().at("note"), "rotated right");
  EXPECT_TRUE(page().at("canUndo").get<bool>());

  ASSERT_EQ(f.document.EditPage(1, {Kind::kCrop, {15, 0, 5, 4}}), std::nullopt);
  EXPECT_EQ(page().at("width"), 5);
  EXPECT_EQ(page().at("height"), 4);
  EXPECT_EQ(f.document.State().at("bytes"), 20);
  // Cropped to the top right corner of the turned page, where the marked pixel went.
  {
    std::ofstream view(f.dir.File("view.png"), std::ios::binary);
    view << *f.document.View(1);
  }
  const fakes::ReadImage cropped = fakes::ReadPng(f.dir.File("view.png"));
  ASSERT_EQ(cropped.width, 5);
  EXPECT_EQ(cropped.gray[4], 0);
  EXPECT_EQ(cropped.gray[3], 255);
  ASSERT_EQ(f.document.EditPage(1, {Kind::kUndo, {}}), std::nullopt);
  EXPECT_EQ(page().at("width"), 20);
  EXPECT_EQ(page().at("note"), "rotated right");
  EXPECT_FALSE(page().at("canUndo").get<bool>());
  const std::optional<Refusal> again = f.document.EditPage(1, {Kind::kUndo, {}});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->status, 409);

  // A page without text lines keeps its pixels; the note says why.
  ASSERT_EQ(f.document.EditPage(1, {Kind::kStraighten, {}}), std::nullopt);
  EXPECT_EQ(page().at("width"), 20);
  EXPECT_NE(page().at("note").get<std::string>().find("no text lines"), std::string::npos) << page().dump();

  // A halftone is only turned whole.
  f.document.Append(GrayPage(16, 255), "scan-0002.png", "", true);
  for (const Kind spoiling : {Kind::kStraighten, Kind::kCrop}) {
    const std::optional<Refusal> refused = f.document.EditPage(2, {spoiling, {0, 0, 4, 4}});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 409);
    EXPECT_NE(refused->reason.find("halftone"), std::string::npos) << refused->reason;
  }
  EXPECT_EQ(f.document.EditPage(2, {Kind::kRotateLeft, {}}), std::nullopt);
  EXPECT_TRUE(f.document.State().at("pages")[1].at("halftone").get<bool>());

  const std::optional<Refusal> gone = f.document.EditPage(9, {Kind::kRotateLeft, {}});
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(gone->status, 404);
  ASSERT_TRUE(f.document.View(1).has_value());
  EXPECT_EQ(f.document.View(1)->substr(1, 3), "PNG");
}

}  // namespace
}  // namespace app::ui
