#include "host/files/numbered_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "host/files/atomic_file.h"
#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

using fakes::TempDir;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The caller gives no name and gets none back: the series picks it, and the tests learn it from
// Written() or the folder. Without Commit the scan would not appear under its name.
void WriteScan(const std::shared_ptr<NumberedFiles>& scans, const std::string& content) {
  AtomicFile file{OutputTarget(scans)};
  std::fputs(content.c_str(), file.Stream());
  file.Commit();
}

TEST(NumberedFiles, AScanTakesTheNextFreeNameAndNeverReplacesOne) {
  TempDir dir;
  auto scans = std::make_shared<NumberedFiles>(dir.Path(), "scan-", ".png");
  std::ofstream(dir.File("scan-0001.png")) << "the user's own";
  // A link occupies its name whatever it points to. Numbers 1 and 3 are thus taken, and the two
  // scans must land on 2 and 4, without writing through the link.
  fs::create_symlink("/etc/hostname", dir.File("scan-0003.png"));
  WriteScan(scans, "first");
  WriteScan(scans, "second");
  EXPECT_EQ(ReadAll(dir.File("scan-0001.png")), "the user's own");
  EXPECT_EQ(ReadAll(dir.File("scan-0002.png")), "first");
  EXPECT_TRUE(fs::is_symlink(dir.File("scan-0003.png")));
  EXPECT_EQ(ReadAll(dir.File("scan-0004.png")), "second");
  EXPECT_EQ(scans->Written(), (std::vector<std::string>{"scan-0002.png", "scan-0004.png"}));
  EXPECT_EQ(scans->Find("scan-0002.png"), dir.Path() / "scan-0002.png");
  EXPECT_EQ(scans->Find("scan-0001.png"), std::nullopt) << "not written here";
  EXPECT_EQ(scans->Find("scan-0003.png"), std::nullopt);
  // Find takes a bare name from the record, so a path with folders in it matches nothing, even
  // when its last part is a written name.
  EXPECT_EQ(scans->Find("../scan-0002.png"), std::nullopt);
}

TEST(NumberedFiles, AFileThatIsNoLongerTheOneWrittenIsNeitherListedNorFound) {
  TempDir dir;
  auto scans = std::make_shared<NumberedFiles>(dir.Path(), "scan-", ".png");
  WriteScan(scans, "one");
  WriteScan(scans, "two");
  WriteScan(scans, "three");
  // Replaced by a link, replaced by another file, removed.
  fs::remove(dir.File("scan-0001.png"));
  fs::create_symlink("/etc/hostname", dir.File("scan-0001.png"));
  std::ofstream(dir.File("other.png")) << "someone else's";
  // The two files exist side by side until the rename, so they cannot share an inode. The name
  // scan-0002.png is still a regular file afterwards, and only its identity shows that it is
  // another one.
  fs::rename(dir.File("other.png"), dir.File("scan-0002.png"));
  fs::remove(dir.File("scan-0003.png"));
  EXPECT_TRUE(scans->Written().empty());
  for (const char* name : {"scan-0001.png", "scan-0002.png", "scan-0003.png"}) {
    EXPECT_EQ(scans->Find(name), std::nullopt) << name;
  }
}

TEST(NumberedFiles, ANameTakenAgainAfterItsFileWasRemovedIsANewClaimListedOnce) {
  TempDir dir;
  auto scans = std::make_shared<NumberedFiles>(dir.Path(), "scan-", ".png");
  WriteScan(scans, "first");
  const std::vector<NumberedFiles::WrittenFile> first = scans->WrittenFiles();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].path, fs::path(dir.File("scan-0001.png")));
  // A file system may give the next file the removed one's inode at once. The name claimed again
  // for a file of the same device and inode stands for that: the claim, not the inode, tells the
  // two scans apart, and the name is listed once.
  struct stat file {};
  ASSERT_EQ(::lstat(dir.File("scan-0001.png").c_str(), &file), 0);
  // Reports the claim directly, as a commit would, because a test cannot force the file system to
  // reuse an inode. The second claim must replace the first entry for the name, not add another.
  scans->Claimed(dir.File("scan-0001.png"), file.st_dev, file.st_ino);
  EXPECT_EQ(scans->Written(), std::vector<std::string>{"scan-0001.png"});
  const std::vector<NumberedFiles::WrittenFile> second = scans->WrittenFiles();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].name, "scan-0001.png");
  EXPECT_NE(second[0].claim, first[0].claim);
}

TEST(NumberedFiles, AnOpenedFileIsOursOnlyWhileItIsTheOneWrittenUnderItsName) {
  TempDir dir;
  auto scans = std::make_shared<NumberedFiles>(dir.Path(), "scan-", ".png");
  WriteScan(scans, "one");
  WriteScan(scans, "two");
  // Gives the device and inode of the name itself. lstat does not follow a link, so a link would
  // show its own inode and not its target's.
  const auto identity = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return std::pair{status.st_dev, status.st_ino};
  };
  const auto [device, first] = identity(dir.File("scan-0001.png"));
  const auto second = identity(dir.File("scan-0002.png")).second;
  // The name and the identity must belong together: a written name with another scan's inode is
  // refused, and so is a written inode under a name that was not claimed.
  EXPECT_TRUE(scans->IsWritten("scan-0001.png", device, first));
  EXPECT_FALSE(scans->IsWritten("scan-0001.png", device, second)) << "another of our files under that name";
  EXPECT_FALSE(scans->IsWritten("scan-0003.png", device, first));
  // Swapped after the open: the file opened is no longer what the name holds.
  std::ofstream(dir.File("other.png")) << "someone else's";
  fs::rename(dir.File("other.png"), dir.File("scan-0001.png"));
  EXPECT_FALSE(scans->IsWritten("scan-0001.png", device, first));
  const auto swapped = identity(dir.File("scan-0001.png")).second;
  // Asking with the identity the name holds now does not help either, since that file is not the
  // one recorded at the commit.
  EXPECT_FALSE(scans->IsWritten("scan-0001.png", device, swapped));
}

// What stands under a scan's name later can be another file on the scan's very inode: a file
// system hands a freed inode to the next file at once, and a program may write over the scan in
// place. Neither is the scan, and neither is listed, found or served as it.
TEST(NumberedFiles, AnotherFileOnTheScansInodeIsNotTheScan) {
  const auto identity = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
  };
  struct Case {
    const char* name;
    void (*change)(const std::string& path, const struct stat& scan);
  } cases[] = {
      {"written over in place, longer",
       [](const std::string& path, const struct stat&) {
         std::ofstream(path, std::ios::trunc) << "someone else's file";
       }},
      // The same length, and a time a clock that ticks coarsely could also have given: the time is
      // moved on by hand, as a copy that keeps times would have it.
      {"written over in place, as long, another time",
       [](const std::string& path, const struct stat& scan) {
         std::ofstream(path, std::ios::trunc) << "scan";
         const timespec times[2] = {scan.st_atim, {scan.st_mtim.tv_sec + 1, scan.st_mtim.tv_nsec}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto scans = std::make_shared<NumberedFiles>(dir.Path(), "scan-", ".png");
    WriteScan(scans, "SCAN");
    const std::string path = dir.File("scan-0001.png");
    const struct stat scan = identity(path);
    ASSERT_TRUE(scans->IsWritten("scan-0001.png", scan.st_dev, scan.st_ino));
    c.change(path, scan);
    const struct stat now = identity(path);
    ASSERT_EQ(now.st_ino, scan.st_ino) << "the same inode";
    EXPECT_FALSE(scans->IsWritten("scan-0001.png", now.st_dev, now.st_ino));
    EXPECT_EQ(scans->Find("scan-0001.png"), std::nullopt);
    EXPECT_TRUE(scans->Written().empty());
  }
}

// The same with a new file that got the removed scan's inode, where the file system gives it one
// within a few tries (tmpfs and ext4 do); the cases above hold on any.
TEST(NumberedFiles, ANewFileThatGotARemovedScansInodeIsNotTheScan) {
  TempDir dir;
  auto scans = std::make_shared<NumberedFiles>(dir.Path(), "scan-", ".png");
  WriteScan(scans, "SCAN");
  const std::string path = dir.File("scan-0001.png");
  struct stat scan {};
  ASSERT_EQ(::lstat(path.c_str(), &scan), 0);
  ASSERT_TRUE(scans->IsWritten("scan-0001.png", scan.st_dev, scan.st_ino));
  fs::remove(path);
  struct stat now {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ofstream(path) << "someone else's file";
    ASSERT_EQ(::lstat(path.c_str(), &now), 0);
    if (now.st_ino == scan.st_ino) break;
    // Kept under another name, this file's inode is not handed to the next try again.
    fs::rename(path, dir.File("kept-" + std::to_string(attempt)));
  }
  if (now.st_ino != scan.st_ino) GTEST_SKIP() << "this file system gave the scan's inode to no new file";
  EXPECT_FALSE(scans->IsWritten("scan-0001.png", now.st_dev, now.st_ino));
  EXPECT_EQ(scans->Find("scan-0001.png"), std::nullopt);
  EXPECT_TRUE(scans->Written().empty());
}

TEST(NumberedFiles, WhenNoNameIsLeftTheScanFailsAndNothingIsReplaced) {
  TempDir dir;
  // The last argument keeps the number to one digit, so the files s1.png to s9.png use up the
  // series.
  auto scans = std::make_shared<NumberedFiles>(dir.Path(), "s", ".png", 1);
  for (int n = 1; n <= 9; ++n) std::ofstream(dir.File("s" + std::to_string(n) + ".png")) << n;
  try {
    WriteScan(scans, "tenth");
    ADD_FAILURE() << "written";
  } catch (const WriteError& error) {
    // The message stands for the whole series, with N in place of the number, because no single
    // name was refused.
    EXPECT_EQ(error.what(), "cannot write " + dir.File("sN.png") + ": every name of the series is taken");
  }
  EXPECT_EQ(dir.Entries().size(), 9u);
}

TEST(NumberedFiles, TwoProcessesScanningIntoOneFolderKeepEveryScan) {
  constexpr int kRounds = 50;
  TempDir dir;
  const auto scanRounds = [&](const std::string& who) {
    auto scans = std::make_shared<NumberedFiles>(dir.Path(), "scan-", ".png");
    for (int round = 0; round < kRounds; ++round) WriteScan(scans, who + " " + std::to_string(round));
    return scans->Written().size() == std::size_t(kRounds);
  };
  // The fork comes before either process makes its NumberedFiles, so each keeps its own record and
  // they meet only in the folder. Two processes may try the same number at once; one of them must
  // then move on.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit ends the child without running destructors or the test runner's exit work, so the child
  // does not destroy its copy of the TempDir while the parent still writes.
  if (child == 0) ::_exit(scanRounds("child") ? 0 : 1);
  EXPECT_TRUE(scanRounds("parent")) << "the parent lists all of its own scans";
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child lists all of its own scans";

  // The 100 scans have different texts, from "child 0" to "parent 49". A lost scan lowers the
  // number of entries, and a scan stored twice in place of another lowers the number of distinct
  // texts.
  std::set<std::string> contents;
  for (const std::string& name : dir.Entries()) contents.insert(ReadAll(dir.Path() / name));
  EXPECT_EQ(dir.Entries().size(), std::size_t(2 * kRounds)) << "no temporary file stays, no scan is lost";
  EXPECT_EQ(contents.size(), std::size_t(2 * kRounds)) << "no scan replaced another";
}

}  // namespace
}  // namespace host
