// The scan files the page lists: each scan under the name its naming gives, told apart from an
// earlier file of the same name, and nothing listed or served that this session did not write.
#include "app/ui/document/scan_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/files/atomic_file.h"
#include "tests/fakes/temp_dir.h"

namespace app::ui {
namespace {

namespace fs = std::filesystem;
using fakes::TempDir;

host::ScanOutcome Scanned(long width, long height) {
  host::ScanOutcome outcome;
  outcome.result = host::kScanWritten;
  outcome.descriptor.width = static_cast<decltype(outcome.descriptor.width)>(width);
  outcome.descriptor.height = static_cast<decltype(outcome.descriptor.height)>(height);
  return outcome;
}

// One scan as the session makes it: its target asked as it begins, its file committed, the list
// taken after it.
host::ScanTarget Scan(ScanFiles& files, int bitsPerPixel, double dpi, long width, long height) {
  files.BeginScan();
  host::ScanTarget target = files.TargetFor(host::ImageLayout{int(width), int(height), bitsPerPixel, dpi});
  host::AtomicFile file{target.output};
  std::fputs("pixels", file.Stream());
  file.Commit();
  files.TakeWrittenScans(Scanned(width, height));
  return target;
}

std::vector<std::string> Names(const ScanFiles& files) {
  std::vector<std::string> names;
  for (const WrittenScan& scan : files.List().files) names.push_back(scan.name);
  return names;
}

TEST(ScanFiles, AScanTakesItsNamingsNameAndAFormatThatCannotHoldItGivesWayToPng) {
  TempDir dir;
  ScanFiles files(dir.Path());
  files.SetNaming(ScanNaming{host::ImageFormat::kJpeg, "page-{n}"});
  // Before any scan the next name follows the depth the dialog shows.
  struct Case {
    std::optional<int> depth;
    const char* next;
  };
  for (const Case& c : {Case{8, "page-0001.jpeg"}, Case{1, "page-0001.png"}, Case{std::nullopt, "page-0001.jpeg"}}) {
    files.AimNextScan(c.depth);
    EXPECT_EQ(files.List().next, c.next) << "depth " << (c.depth ? *c.depth : 0);
  }

  EXPECT_EQ(Scan(files, 1, 200, 1700, 2800).format, host::ImageFormat::kPng) << "line art in JPEG";
  EXPECT_EQ(Scan(files, 8, 300, 2550, 4200).format, host::ImageFormat::kJpeg);
  const ScanFiles::Listing listing = files.List();
  ASSERT_EQ(listing.files.size(), 2u);
  EXPECT_EQ(listing.files[0].name, "page-0001.png");
  EXPECT_EQ(listing.files[0].width, 1700);
  EXPECT_EQ(listing.files[0].dpi, 200);
  EXPECT_EQ(listing.files[1].name, "page-0001.jpeg");
  EXPECT_EQ(listing.files[1].height, 4200);
  EXPECT_EQ(listing.files[1].dpi, 300);
  EXPECT_LT(listing.files[0].serial, listing.files[1].serial);
  files.AimNextScan(8);
  EXPECT_EQ(files.List().next, "page-0002.jpeg");
}

TEST(ScanFiles, ANameTakenAgainAfterItsFileWasRemovedIsANewScanAndEarlierNamingsStayListed) {
  TempDir dir;
  ScanFiles files(dir.Path());
  Scan(files, 8, 100, 850, 1400);
  const std::uint64_t first = files.List().files.at(0).serial;
  fs::remove(dir.Path() / "scan-0001.png");
  files.TakeWrittenScans(std::nullopt);
  EXPECT_TRUE(files.List().files.empty()) << "a removed file is no longer listed";

  Scan(files, 8, 300, 2550, 4200);
  ASSERT_EQ(Names(files), std::vector<std::string>{"scan-0001.png"});
  const WrittenScan again = files.List().files.at(0);
  EXPECT_GT(again.serial, first) << "the new file under the old name is another scan";
  EXPECT_EQ(again.width, 2550) << "its own size, not the removed one's";
  EXPECT_EQ(again.dpi, 300);

  files.SetNaming(ScanNaming{host::ImageFormat::kPnm, "other {n}"});
  Scan(files, 8, 300, 2550, 4200);
  EXPECT_EQ(Names(files), (std::vector<std::string>{"scan-0001.png", "other 0001.pnm"}));
  // A list taken again, with no scan between, gives the files their facts unchanged.
  files.TakeWrittenScans(Scanned(1, 1));
  EXPECT_EQ(files.List().files.at(0).width, 2550);
}

TEST(ScanFiles, ServesOnlyTheFilesItWroteAndOnlyWhileTheyAreTheSameFile) {
  TempDir dir;
  ScanFiles files(dir.Path());
  std::ofstream(dir.File("scan-0001.png")) << "the user's own";
  Scan(files, 8, 300, 10, 10);
  EXPECT_EQ(Names(files), std::vector<std::string>{"scan-0002.png"}) << "a name taken is skipped";
  EXPECT_EQ(files.Find("scan-0002.png"), dir.Path() / "scan-0002.png");
  EXPECT_EQ(files.Find("scan-0001.png"), std::nullopt) << "not written by this session";
  EXPECT_EQ(files.Find("../scan-0002.png"), std::nullopt);

  struct stat written {};
  ASSERT_EQ(::stat(dir.File("scan-0002.png").c_str(), &written), 0);
  EXPECT_TRUE(files.IsWritten("scan-0002.png", written.st_dev, written.st_ino));
  EXPECT_FALSE(files.IsWritten("scan-0001.png", written.st_dev, written.st_ino));
  // Another file put in its place (renamed over it, so it cannot have the written one's inode).
  std::ofstream(dir.File("swap")) << "swapped in";
  fs::rename(dir.File("swap"), dir.File("scan-0002.png"));
  struct stat swapped {};
  ASSERT_EQ(::stat(dir.File("scan-0002.png").c_str(), &swapped), 0);
  EXPECT_FALSE(files.IsWritten("scan-0002.png", swapped.st_dev, swapped.st_ino)) << "another file under the name";
  EXPECT_EQ(files.Find("scan-0002.png"), std::nullopt);
  files.TakeWrittenScans(std::nullopt);
  EXPECT_TRUE(files.List().files.empty());
}

}  // namespace
}  // namespace app::ui
