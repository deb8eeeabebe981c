// Pages that a document holds until it is saved, out of memory: each page's rows deflated into one
// unnamed temporary file of the spool, read back only while the page is written or looked at. A
// long document then costs the disk of its compressed pages, and the memory of none of them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "host/images/page_image.h"

namespace host {

class SpoolFile;

// One page in the spool. Its bytes stay until the last reference goes; then the file gives back
// their room.
class SpooledPage {
 public:
  SpooledPage(std::shared_ptr<SpoolFile> file, ImageLayout layout, std::size_t offset, std::size_t length);
  ~SpooledPage();
  SpooledPage(const SpooledPage&) = delete;
  SpooledPage& operator=(const SpooledPage&) = delete;

  const ImageLayout& Layout() const { return layout_; }
  std::size_t StoredBytes() const { return length_; }
  // The page whole again. Throws std::runtime_error when the spool cannot be read back.
  std::shared_ptr<const PageImage> Load() const;

 private:
  std::shared_ptr<SpoolFile> file_;
  ImageLayout layout_;
  std::size_t offset_;
  std::size_t length_;
};

class PageSpool {
 public:
  // The spool's file lives in `directory` without a name, so nothing of it is ever seen there and
  // it goes with the process. Throws std::runtime_error when no file can be made there.
  explicit PageSpool(const std::filesystem::path& directory);
  // Deflates the page into the spool. Throws std::runtime_error (the disk is full, say).
  std::shared_ptr<const SpooledPage> Keep(const PageImage& page);

 private:
  std::shared_ptr<SpoolFile> file_;
};

}  // namespace host
