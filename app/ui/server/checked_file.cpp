#include "app/ui/server/checked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>

#include "app/ui/server/http_replies.h"

namespace app::ui {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool ServeWrittenFile(const std::filesystem::path& path, const IsWrittenFile& isWritten, const std::string& contentType,
                      httplib::Response& res) {
  // The folder is the user's choice and may itself be reached by a link; only the last step, the
  // name that others may swap, must not follow one.
  const Descriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto file = std::make_shared<Descriptor>(
      folder.get() < 0
          ? -1
          : ::openat(folder.get(), path.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat facts {};
  if (file->get() < 0 || ::fstat(file->get(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
      !isWritten(facts.st_dev, facts.st_ino)) {
    SendError(res, 404, "the file can no longer be read");
    return false;
  }
  res.set_header("Content-Disposition", "attachment; filename=\"" + path.filename().string() + "\"");
  // The size is the one checked: a file that grows meanwhile is served as it was.
  res.set_content_provider(
      std::size_t(facts.st_size), contentType, [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::array<char, kPiece> piece;
        const ssize_t got = ::pread(file->get(), piece.data(), std::min(length, piece.size()), off_t(offset));
        // A file cut short meanwhile ends the response early; the browser sees an incomplete download.
        if (got <= 0) return false;
        return sink.write(piece.data(), std::size_t(got));
      });
  return true;
}

}  // namespace app::ui
