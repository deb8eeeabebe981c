#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/cli/cli.h"

namespace {

// A standard descriptor that the caller closed would be taken by the first file or pipe dozscan
// opens, and an image meant for standard output would go there. Each is held by /dev/null, open
// for reading only, so that writing to it fails as writing to a closed one does.
void HoldClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// What a command printed (a configuration string, a list, the help) reaches its reader only when
// the last of it is written: a full disk or a closed output is a failure, not a success.
int CheckStandardOutput(int status) {
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return status;
  const int reason = errno;
  std::cerr << "dozscan: cannot write standard output";
  if (reason != 0) std::cerr << ": " << std::strerror(reason);
  std::cerr << "\n";
  return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  return CheckStandardOutput(app::RunDozscan(argc, argv, std::cout, std::cerr));
}
