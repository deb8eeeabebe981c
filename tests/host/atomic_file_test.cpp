#include "host/atomic_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

using fakes::TempDir;
using ::testing::HasSubstr;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct FailedCloseCase {
  const char* name;
  // Writes "later" and then pulls the descriptor away, so the flush or the sync at Commit fails.
  std::function<void(AtomicFile&)> writeThenBreak;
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
  };
  for (const FailedCloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.File("scan.png");
    std::ofstream(target) << "earlier";
    AtomicFile file(target);
    c.writeThenBreak(file);
    try {
      file.Commit();
      ADD_FAILURE() << "Commit reported success";
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr("cannot write " + target));
      EXPECT_THAT(error.what(), HasSubstr(std::strerror(EBADF)));
    }
    EXPECT_EQ(ReadAll(target), "earlier");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"scan.png"});
  }
}

}  // namespace
}  // namespace host
