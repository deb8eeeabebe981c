/*
 * Checks AtomicFile against real files, links, pipes, sockets and devices: what arrives at the
 * destination and what else in the folder has changed. Bytes for a regular file gather under a
 * temporary name beside it and take the target's name at Commit, while devices and pipes are
 * written straight through. A table of output kinds wraps one shared write-and-commit helper
 * between a prepare and a check step. Later tests keep an AtomicFile open instead, so they can
 * inspect the folder, break the descriptor or swap the target before Commit. Failures arrive as
 * exceptions whose text is compared. Standard output and the list of live temporary files belong
 * to the whole process, so the order of steps around them matters.
 */
#include "host/files/atomic_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "host/files/temporary_files.h"
#include "tests/fakes/file_contents.h"
#include "tests/fakes/fsync_fault.h"
#include "tests/fakes/output_capture.h"
#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

using fakes::OutputCapture;
using fakes::TempDir;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

const std::string kContent = "new content";

// Names starting with a dot are listed too, so a temporary file left behind makes a comparison
// with the expected names fail. Sorting is needed because directory_iterator gives no fixed order.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The commit is explicit, and the AtomicFile is destroyed before this returns. An exception from
// opening or committing passes through to the calling test and fails it.
void WriteThrough(const OutputTarget& target) {
  AtomicFile file(target);
  std::fputs(kContent.c_str(), file.Stream());
  file.Commit();
}

// A dead process's id: a child that has ended and been reaped.
long DeadProcessId() {
  // The child leaves with _exit so that it neither flushes its copy of the parent's stdio buffers
  // nor runs exit handlers. Until waitpid reaps it, the child is a zombie whose id still counts as
  // existing.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// One destination and its expectations. The test calls prepare, writes, collects what the reader
// got, then calls check; both callbacks see the same fresh folder.
struct OutputKind {
  const char* name;
  bool needsRoot;
  // Makes what the case needs in `dir` and returns the path to write to, and a reader when the
  // bytes go to one.
  std::function<std::string(const fs::path& dir, std::unique_ptr<OutputCapture>& reader)> prepare;
  // What must hold afterwards; `received` is what the reader got.
  std::function<void(const fs::path& dir, const std::string& received)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures; without
// it the parameter would appear as raw bytes.
void PrintTo(const OutputKind& kind, std::ostream* out) { *out << kind.name; }

class OutputKindTest : public ::testing::TestWithParam<OutputKind> {};

TEST_P(OutputKindTest, EndsUpWhereItBelongsAndReplacesNothingElse) {
  const OutputKind& kind = GetParam();
  if (kind.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "making a device node with mknod needs root";
  TempDir dir;
  // Stays null for cases whose result is read back from the folder; received is then empty and
  // their check ignores it.
  std::unique_ptr<OutputCapture> reader;
  // A capturing reader has to be in place before the write: a fifo needs a reading end and a
  // socket a listener before a writer can deliver anything.
  const std::string path = kind.prepare(dir.Path(), reader);
  WriteThrough(path);
  const std::string received = reader ? reader->Finish() : "";
  kind.check(dir.Path(), received);
}

// Comparing the whole listing with a single name covers two rules at once: the destination is
// still there, and no temporary file stays beside it.
const OutputKind kOutputKinds[] = {
    {"new name", false, [](const fs::path& dir, auto&) { return (dir / "scan.png").string(); },
     [](const fs::path& dir, const std::string&) {
       EXPECT_EQ(fakes::FileContents(dir / "scan.png"), kContent);
       EXPECT_EQ(Entries(dir), std::vector<std::string>{"scan.png"});
     }},
    {"existing file", false,
     [](const fs::path& dir, auto&) {
       std::ofstream(dir / "scan.png") << "earlier";
       // 0640 differs from what a newly created file would commonly get (0666 under a umask of 022
       // gives 0644), so a replacement that did not take over the old mode would show.
       fs::permissions(dir / "scan.png", fs::perms(0640));
       return (dir / "scan.png").string();
     },
     [](const fs::path& dir, const std::string&) {
       EXPECT_EQ(fakes::FileContents(dir / "scan.png"), kContent);
       EXPECT_EQ(fs::status(dir / "scan.png").permissions(), fs::perms(0640)) << "the file keeps its permissions";
       EXPECT_EQ(Entries(dir), std::vector<std::string>{"scan.png"});
     }},
    {"symlink to a file", false,
     [](const fs::path& dir, auto&) {
       fs::create_directory(dir / "pages");
       std::ofstream(dir / "pages" / "real.png") << "earlier";
       // A relative link target is resolved from the folder that holds the link, so this names
       // dir/pages/real.png whatever the working folder is.
       fs::create_symlink("pages/real.png", dir / "scan.png");
       return (dir / "scan.png").string();
     },
     [](const fs::path& dir, const std::string&) {
       ASSERT_TRUE(fs::is_symlink(dir / "scan.png")) << "the link stays";
       EXPECT_EQ(fs::read_symlink(dir / "scan.png"), "pages/real.png");
       EXPECT_EQ(fakes::FileContents(dir / "pages" / "real.png"), kContent);
       // The real file's own folder is listed, since a temporary file made beside the link's
       // destination would be left there and not next to the link.
       EXPECT_EQ(Entries(dir / "pages"), std::vector<std::string>{"real.png"});
     }},
    {"dangling symlink", false,
     [](const fs::path& dir, auto&) {
       fs::create_directory(dir / "pages");
       // Nothing exists at pages/later.png yet. The write has to follow the link and create the
       // file there, rather than put a regular file in the link's place.
       fs::create_symlink("pages/later.png", dir / "scan.png");
       return (dir / "scan.png").string();
     },
     [](const fs::path& dir, const std::string&) {
       ASSERT_TRUE(fs::is_symlink(dir / "scan.png"));
       EXPECT_EQ(fakes::FileContents(dir / "pages" / "later.png"), kContent);
       EXPECT_EQ(Entries(dir / "pages"), std::vector<std::string>{"later.png"});
     }},
    {"fifo with a reader", false,
     [](const fs::path& dir, std::unique_ptr<OutputCapture>& reader) {
       reader = OutputCapture::Fifo((dir / "pipe").string());
       return (dir / "pipe").string();
     },
     [](const fs::path& dir, const std::string& received) {
       EXPECT_EQ(received, kContent);
       // Renaming a finished file over the pipe would leave a regular file under this name, even
       // if the reader had received the bytes.
       EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
       EXPECT_EQ(Entries(dir), std::vector<std::string>{"pipe"});
     }},
    {"socket with a listener", false,
     [](const fs::path& dir, std::unique_ptr<OutputCapture>& reader) {
       reader = OutputCapture::Socket((dir / "socket").string());
       return (dir / "socket").string();
     },
     [](const fs::path& dir, const std::string& received) {
       EXPECT_EQ(received, kContent);
       EXPECT_TRUE(fs::is_socket(dir / "socket"));
       EXPECT_EQ(Entries(dir), std::vector<std::string>{"socket"});
     }},
    {"device like /dev/null made with mknod", true,
     [](const fs::path& dir, auto&) {
       std::string path = (dir / "null").string();
       // EXPECT is used because ASSERT returns without a value, which a lambda returning a string
       // does not allow.
       EXPECT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
       return path;
     },
     [](const fs::path& dir, const std::string&) {
       struct stat status {};
       // lstat looks at the name itself, so a link put in the device's place would not pass for
       // the device it points to.
       ASSERT_EQ(::lstat((dir / "null").c_str(), &status), 0);
       EXPECT_TRUE(S_ISCHR(status.st_mode)) << "the device is still a device";
       EXPECT_EQ(status.st_rdev, ::makedev(1, 3));
       EXPECT_EQ(Entries(dir), std::vector<std::string>{"null"});
     }},
    {"- for standard output", false,
     [](const fs::path&, std::unique_ptr<OutputCapture>& reader) {
       reader = OutputCapture::StandardOutput();
       return std::string(kStandardOutputPath);
     },
     [](const fs::path& dir, const std::string& received) {
       EXPECT_EQ(received, kContent);
       EXPECT_TRUE(Entries(dir).empty()) << "no file named -";
     }},
    {"/dev/stdout on a pipe", false,
     [](const fs::path&, std::unique_ptr<OutputCapture>& reader) {
       reader = OutputCapture::StandardOutput();
       return std::string("/dev/stdout");
     },
     [](const fs::path&, const std::string& received) {
       EXPECT_EQ(received, kContent);
       // On Linux this name is a link to the process's descriptor 1. Writing has to go through it;
       // a rename onto the name would replace the link for the whole system.
       EXPECT_TRUE(fs::is_symlink("/dev/stdout")) << "the system's link stays";
     }},
};

// Test names may hold only letters, digits and underscores, so other characters become
// underscores: "- for standard output" turns into "__for_standard_output". Names that differ only
// in such characters would collide. The cast keeps isalnum defined for negative char values.
INSTANTIATE_TEST_SUITE_P(AtomicFile, OutputKindTest, ::testing::ValuesIn(kOutputKinds),
                         [](const ::testing::TestParamInfo<OutputKind>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

// A page is written a row at a time through the stream, which gathers the rows and starts the
// file's write-back every so often; a TIFF's bytes come through the descriptor. Both arrive whole.
TEST(AtomicFile, AFileOfManyMegabytesArrivesWholeInTheOrderWritten) {
  TempDir dir;
  const std::string path = dir.File("page.pnm");
  std::ofstream(path) << "earlier";
  std::string expected;
  {
    AtomicFile file(path);
    // 1500 rows of 2550 bytes make 3,825,000 bytes, and the tail adds 1,048,576.
    std::string row(2550, '\0');
    for (int y = 0; y < 1500; ++y) {
      // Each byte depends on column and row, cut to eight bits: column 10 of row 3 holds 73, the
      // same column of row 4 holds 74. Neighbouring rows therefore differ, and swapping them would
      // be noticed.
      for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<char>(x * 7 + y);
      ASSERT_EQ(std::fwrite(row.data(), 1, row.size(), file.Stream()), row.size());
      expected += row;
    }
    // The next write goes to the descriptor and bypasses the stream's buffer. Without this flush,
    // rows still buffered would land after the tail.
    ASSERT_EQ(std::fflush(file.Stream()), 0);
    const std::string tail(std::size_t{1} << 20, 'z');
    ASSERT_EQ(::write(file.Descriptor(), tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    // A write through the descriptor is not seen by the stream, so its size is reported to the
    // file separately.
    file.Wrote(tail.size());
    expected += tail;
    EXPECT_EQ(fakes::FileContents(path), "earlier") << "nothing is in place before Commit";
    file.Commit();
  }
  // Compared inside EXPECT_TRUE so that a mismatch prints the size and not several megabytes of
  // binary text.
  EXPECT_TRUE(fakes::FileContents(path) == expected) << "the file holds " << fs::file_size(path) << " bytes";
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"page.pnm"});
}

TEST(AtomicFile, RefusesWhatItMustNotWriteAndNamesTheReason) {
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<std::string(const fs::path&)> prepare;
    const char* reason;
  };
  const Case cases[] = {
      {"directory", false, [](const fs::path& dir) { return (dir / "folder").string(); }, "it is a directory"},
      {"missing directory", false, [](const fs::path& dir) { return (dir / "missing" / "scan.png").string(); },
       "No such file or directory"},
      {"block device", true,
       [](const fs::path& dir) {
         std::string path = (dir / "disk").string();
         EXPECT_EQ(::mknod(path.c_str(), S_IFBLK | 0600, ::makedev(7, 0)), 0) << std::strerror(errno);
         return path;
       },
       "block device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GTEST_SKIP would leave the whole test here; continue passes over this case alone.
    if (c.needsRoot && ::geteuid() != 0) continue;  // mknod needs root
    TempDir dir;
    fs::create_directory(dir.Path() / "folder");
    const std::vector<std::string> before = dir.Entries();
    const std::string path = c.prepare(dir.Path());
    // Taken after prepare, because the block device case itself adds a name to the folder. The
    // refused open must then add or remove nothing.
    const std::vector<std::string> prepared = dir.Entries();
    try {
      AtomicFile file(path);
      // The constructor has to refuse, before a caller has a stream to write to; reaching this
      // line means it accepted the path.
      ADD_FAILURE() << "opened";
    } catch (const WriteError& error) {
      EXPECT_THAT(error.what(), HasSubstr("cannot write " + path + ": "));
      EXPECT_THAT(error.what(), HasSubstr(c.reason));
    }
    EXPECT_EQ(dir.Entries(), prepared);
    EXPECT_NE(CheckWritableDestination(path), "") << "the check before a scan says so too";
  }
}

// Standard output that the caller closed (held by /dev/null for reading only, as dozscan holds
// it) takes no image, by any of its names.
TEST(AtomicFile, StandardOutputNotOpenForWritingIsRefused) {
  // Text still buffered for standard output must leave now. Flushed after the descriptor is
  // swapped, it would go to a read-only descriptor and be lost.
  std::cout.flush();
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int readOnly = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(readOnly, 0);
  ::dup2(readOnly, STDOUT_FILENO);
  ::close(readOnly);
  // Results are gathered and judged after descriptor 1 is restored, because GoogleTest prints its
  // failures to standard output. Each path adds two entries, one from opening and one from the
  // check, and each must give the same reason.
  std::vector<std::string> problems;
  for (const char* path : {"-", "/dev/stdout", "/dev/fd/1"}) {
    try {
      AtomicFile file(path);
      problems.push_back(std::string(path) + " opened");
    } catch (const WriteError& error) {
      problems.push_back(error.what());
    }
    problems.push_back(CheckWritableDestination(path));
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  for (const std::string& problem : problems) EXPECT_THAT(problem, HasSubstr("closed or not open for writing"));
}

struct FailedCloseCase {
  const char* name;
  // Writes "later" and then breaks the file, so the flush, the sync or the close at Commit fails.
  std::function<void(AtomicFile&)> writeThenBreak;
  // EBADF is what calls on an already closed descriptor report. It also tells the test that the
  // case breaks the file by itself and needs no failing fsync.
  int error = EBADF;
};

TEST(AtomicFile, ACommitWhoseFlushOrSyncFailsKeepsTheTargetAndLeavesNoTemporaryFile) {
  const FailedCloseCase cases[] = {
      {"buffered stream",
       [](AtomicFile& file) {
         std::fputs("later", file.Stream());  // stays in the stream's buffer until Commit flushes
         ::close(file.Descriptor());
       }},
      {"plain descriptor",
       [](AtomicFile& file) {
         ASSERT_EQ(::write(file.Descriptor(), "later", 5), 5);
         ::close(file.Descriptor());
       }},
      // The bytes reached the page cache, but the disk refused them.
      {"sync", [](AtomicFile& file) { std::fputs("later", file.Stream()); }, EIO},
  };
  for (const FailedCloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.File("scan.png");
    std::ofstream(target) << "earlier";
    // Declared outside the try block, so it is still alive when the folder is listed below. The
    // temporary file must therefore be gone through the failed Commit, not through the destructor.
    AtomicFile file(target);
    c.writeThenBreak(file);
    try {
      // Lives to the end of the try block, so it covers Commit and is gone before the files are
      // examined. Only the EIO case creates one.
      const std::optional<fakes::FailingFsync> failing =
          c.error == EBADF ? std::nullopt : std::make_optional<fakes::FailingFsync>(c.error);
      file.Commit();
      ADD_FAILURE() << "Commit reported success";
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr("cannot write " + target));
      EXPECT_THAT(error.what(), HasSubstr(std::strerror(c.error)));
    }
    EXPECT_EQ(fakes::FileContents(target), "earlier");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"scan.png"});
  }
}

// A device or a pipe is written straight through, so a failed flush or close is the only sign that
// the bytes never arrived, and must fail the commit as it fails one into a file.
TEST(AtomicFile, AStreamWhoseFlushFailsIsAFailedCommit) {
  // Linux's /dev/full accepts being opened but fails each write with ENOSPC, so the error appears
  // when the buffered text is flushed.
  AtomicFile file(std::string("/dev/full"));
  ASSERT_TRUE(file.Streaming());
  std::fputs(kContent.c_str(), file.Stream());  // stays in the buffer until the commit
  try {
    file.Commit();
    ADD_FAILURE() << "a commit to /dev/full reported success";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("/dev/full"));
    EXPECT_THAT(error.what(), HasSubstr(std::strerror(ENOSPC)));
  }
}

// What takes the target's name while the file is written (a link to somewhere else, planted between
// the check and the rename) is left alone, and so is what it points to.
TEST(AtomicFile, ALinkThatTookTheNameMeanwhileIsNotReplaced) {
  TempDir dir;
  const std::string target = dir.File("scan.png");
  std::ofstream(target) << "earlier";
  std::ofstream(dir.File("elsewhere")) << "not ours";
  AtomicFile file(target);
  std::fputs(kContent.c_str(), file.Stream());
  // The swap comes after the file was opened on a regular target and before Commit, so only a
  // check made during the commit can notice it. The old name has to go first, as a link cannot be
  // created over an existing one.
  fs::remove(target);
  fs::create_symlink("elsewhere", target);
  try {
    file.Commit();
    ADD_FAILURE() << "the commit replaced the link";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("took its place meanwhile"));
  }
  ASSERT_TRUE(fs::is_symlink(target));
  EXPECT_EQ(fs::read_symlink(target), "elsewhere");
  EXPECT_EQ(fakes::FileContents(dir.File("elsewhere")), "not ours");
  // The extra parentheses keep the comma between the two names from splitting the macro's
  // arguments.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"elsewhere", "scan.png"}));
}

// A stop signal removes the temporary files that are still being written, however many files were
// committed before: a committed file gives its place in the table back.
TEST(AtomicFile, ManyCommitsLaterATemporaryFileIsStillRemovedOnAStop) {
  TempDir dir;
  // Each round finishes and destroys its AtomicFile, so none of these 200 should still occupy a
  // place when the last one is opened.
  for (int i = 0; i < 200; ++i) WriteThrough(dir.File("page" + std::to_string(i) + ".png"));
  AtomicFile file(dir.File("last.png"));
  std::fputs("partial", file.Stream());
  // Without this, the check after the removal would also pass if the temporary file had never been
  // created.
  ASSERT_TRUE(fs::exists(file.TemporaryPath()));
  RemoveLiveTemporaryFiles();
  EXPECT_FALSE(fs::exists(file.TemporaryPath())) << "the temporary file outlived the stop";
}

TEST(AtomicFile, TheTemporaryFileNamesItsKindAndOwner) {
  TempDir dir;
  AtomicFile first(dir.File("scan.png"));
  // Both writers are open on one target at the same time, so the second needs its own name and
  // gets the suffix -2; the first carries no number.
  AtomicFile second(dir.File("scan.png"));
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(fs::path(first.TemporaryPath()).filename(), ".scan.png.dozscan-" + pid + ".part");
  EXPECT_EQ(fs::path(second.TemporaryPath()).filename(), ".scan.png.dozscan-" + pid + "-2.part");
  EXPECT_EQ(TemporaryOwner("scan.png", ".scan.png.dozscan-" + pid + "-2.part"), ::getpid());
  // No owner is reported when the id is not a number, when the name has another form, or when it
  // belongs to another target.
  EXPECT_EQ(TemporaryOwner("scan.png", ".scan.png.dozscan-x.part"), std::nullopt);
  EXPECT_EQ(TemporaryOwner("scan.png", ".scan.png.XXXXXX"), std::nullopt);
  EXPECT_EQ(TemporaryOwner("other.png", ".scan.png.dozscan-12.part"), std::nullopt);
  // Unshortened, the name would take 275 bytes: 250 for the target, 1 for the leading dot, 9 for
  // ".dozscan-", 7 for the id, 3 for "-99" and 5 for ".part". It has to be cut to fit 255, and the
  // owner must still be found from the cut form.
  const std::string longName(250, 'n');
  EXPECT_LE(TemporaryName(longName, 4194304, 99).size(), 255u) << "still fits a directory entry";
  EXPECT_EQ(TemporaryOwner(longName, TemporaryName(longName, 4194304, 99)), 4194304);
}

TEST(AtomicFile, AWriteRemovesTheLeftoversOfGoneProcessesAndNothingElse) {
  TempDir dir;
  const long dead = DeadProcessId();
  const std::string self = std::to_string(::getpid());
  const std::string deadLeftover = ".scan.png.dozscan-" + std::to_string(dead) + ".part";
  const std::string sameIdLeftover = ".scan.png.dozscan-" + self + "-7.part";  // an earlier run with our id
  // The parent process is used as an owner that is running and is not this process.
  const std::string liveOwner = ".scan.png.dozscan-" + std::to_string(::getppid()) + ".part";
  const std::string lockedLeftover = ".scan.png.dozscan-" + std::to_string(dead) + "-2.part";
  const std::string otherName = ".other.png.dozscan-" + std::to_string(dead) + ".part";
  const std::string otherKind = ".scan.png.Ab12Cd";
  for (const std::string& name : {deadLeftover, sameIdLeftover, liveOwner, lockedLeftover, otherName, otherKind}) {
    std::ofstream(dir.File(name)) << "partial";
  }
  // A writer in another process namespace: its id means nothing here, but it holds the lock.
  const int held = ::open(dir.File(lockedLeftover).c_str(), O_RDONLY | O_CLOEXEC);
  // flock belongs to the open file description, so the lock also conflicts with another open of
  // the same file within this process.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  WriteThrough(dir.File("scan.png"));
  ::close(held);
  // Two names are missing on purpose: the dead process's leftover and the one bearing this
  // process's id, which no open AtomicFile here owns. Sorting is needed because the ids decide the
  // order.
  std::vector<std::string> kept{liveOwner, lockedLeftover, otherName, otherKind, "scan.png"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.Entries(), kept);
}

TEST(AtomicFile, ASignalHandlerCanRemoveTheLiveTemporaryFiles) {
  TempDir dir;
  std::ofstream(dir.File("scan.png")) << "earlier";
  AtomicFile file(dir.File("scan.png"));
  std::fputs("partial", file.Stream());
  ASSERT_TRUE(fs::exists(file.TemporaryPath()));
  // Called directly rather than from a signal handler, while the AtomicFile is still open and
  // uncommitted. The earlier target must survive with its content, and the later destructor meets
  // a temporary file that is already gone.
  RemoveLiveTemporaryFiles();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"scan.png"});
  EXPECT_EQ(fakes::FileContents(dir.File("scan.png")), "earlier");
}

}  // namespace
}  // namespace host
