#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "app/cli.h"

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

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  return app::RunDozscan(argc, argv, std::cout, std::cerr);
}
