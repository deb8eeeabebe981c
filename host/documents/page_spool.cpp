/*
 * Keeps page images out of memory in one nameless temporary file. Keep packs a page with zlib,
 * appends it and returns a SpooledPage that remembers only layout, offset and length; Load reads
 * that range and unpacks it. The spool and its pages share the file, so it stays open until the
 * last of them is gone, and each page gives its range back when destroyed.
 */
#include "host/documents/page_spool.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// The mutex guards end_ alone. pread and pwrite carry their own offsets, so reads and writes share
// no file position and need no lock.
class SpoolFile {
 public:
  explicit SpoolFile(const std::filesystem::path& directory) {
    fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These codes mean that O_TMPFILE is not supported; EISDIR comes from kernels that do not know
    // the flag. Other errors, such as a missing directory, go straight to the exception.
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      // A file system without unnamed files: a name for the moment it takes to remove it again.
      std::string pattern = (directory / ".dozscan-pages-XXXXXX").string();
      fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd_ >= 0) ::unlink(pattern.c_str());
    }
    if (fd_ < 0) {
      throw std::runtime_error("cannot keep the document's pages in " + directory.string() + ": " +
                               std::strerror(errno));
    }
  }
  ~SpoolFile() { ::close(fd_); }
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // Reserves its range under the lock and writes outside it, so threads can write at the same time
  // without overlapping. From an empty file, 3000 bytes get offset 0 and the next 500 get offset
  // 3000, leaving end_ at 3500. A failed write does not move end_ back, as another page may
  // already lie behind it.
  std::size_t Append(const std::vector<Bytef>& bytes) {
    std::size_t offset;
    {
      std::lock_guard lock(mutex_);
      offset = end_;
      end_ += bytes.size();
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write of 0 bytes sets no errno, so it is reported as a full disk. The code is saved
        // first because Release may overwrite errno.
        const int error = n < 0 ? errno : ENOSPC;
        Release(offset, bytes.size());
        throw std::runtime_error(std::string("cannot keep the page: ") + std::strerror(error));
      }
      done += std::size_t(n);
    }
    return offset;
  }

  std::vector<Bytef> Read(std::size_t offset, std::size_t length) const {
    std::vector<Bytef> bytes(length);
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd_, bytes.data() + done, length - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // Reaching the end of the file early returns 0 without an errno, hence EIO.
      if (n <= 0)
        throw std::runtime_error(std::string("cannot read a kept page back: ") + std::strerror(n < 0 ? errno : EIO));
      done += std::size_t(n);
    }
    return bytes;
  }

  // The room of a page nobody holds any more goes back to the file system at once; where it cannot,
  // it goes with the file.
  void Release(std::size_t offset, std::size_t length) noexcept {
    // fallocate rejects a length of 0. KEEP_SIZE leaves the file's length alone, and the hole
    // moves nothing, so the other pages' offsets stay valid.
    if (length > 0) ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(length));
  }

 private:
  int fd_ = -1;
  std::mutex mutex_;
  std::size_t end_ = 0;
};

SpooledPage::SpooledPage(std::shared_ptr<SpoolFile> file, ImageLayout layout, std::size_t offset, std::size_t length)
    : file_(std::move(file)), layout_(layout), offset_(offset), length_(length) {}

SpooledPage::~SpooledPage() { file_->Release(offset_, length_); }

// Each call unpacks a new image and keeps no copy. The blank page supplies the expected size, and
// data that unpacks to more or less than that is refused.
std::shared_ptr<const PageImage> SpooledPage::Load() const {
  const std::vector<Bytef> packed = file_->Read(offset_, length_);
  auto page = std::make_shared<PageImage>(BlankPage(layout_));
  uLongf size = uLongf(page->rows.size());
  if (::uncompress(page->rows.data(), &size, packed.data(), uLong(packed.size())) != Z_OK ||
      size != page->rows.size()) {
    throw std::runtime_error("a kept page came back damaged");
  }
  return page;
}

PageSpool::PageSpool(const std::filesystem::path& directory) : file_(std::make_shared<SpoolFile>(directory)) {}

std::shared_ptr<const SpooledPage> PageSpool::Keep(const PageImage& page) {
  // The fastest level: a scan's flat paper and its lines pack tenfold and more even so.
  std::vector<Bytef> packed(::compressBound(uLong(page.rows.size())));
  // Goes in as the buffer's capacity and comes back as the packed length. compressBound allows for
  // the worst case, and the resize below keeps the unused rest out of the file.
  uLongf size = uLongf(packed.size());
  if (::compress2(packed.data(), &size, page.rows.data(), uLong(page.rows.size()), Z_BEST_SPEED) != Z_OK) {
    throw std::runtime_error("cannot pack the page");
  }
  packed.resize(size);
  const std::size_t offset = file_->Append(packed);
  return std::make_shared<const SpooledPage>(file_, page.layout, offset, packed.size());
}

}  // namespace host
