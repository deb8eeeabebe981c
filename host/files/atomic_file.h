// The one way documents and stored settings reach the file system, so that nothing a user has is
// lost or replaced by something else:
// - a regular file, or a name not yet taken, is written to a temporary file beside it and renamed
//   into place only when complete; a failed write leaves the file as it was and no partial file;
// - a symbolic link is followed: the file behind it is written that way and the link stays;
// - a character device, a named pipe or a socket is written straight into (streamed): it is never
//   replaced by a regular file; "-" is standard output;
// - a directory or a block device is refused;
// - a claimed target takes the first free name of its series with a rename that never replaces.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "host/files/output_target.h"

namespace host {

class AtomicFile {
 public:
  // Opens the target as its kind asks. Throws WriteError.
  explicit AtomicFile(OutputTarget target);
  ~AtomicFile();  // abandons the file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // True when bytes go straight to a device, pipe, socket or standard output.
  bool Streaming() const { return kind_ == Kind::kStream; }
  // Where sequential bytes go: the temporary file, or the streamed target itself.
  int Descriptor() const { return fd_; }
  // A stdio stream on Descriptor(), opened on first use; owned by this object. On a file it has a
  // large buffer and starts the file's write-back as it goes (see Wrote).
  std::FILE* Stream();
  // A descriptor that can seek, for formats written out of order (TIFF): the temporary file, or
  // while streaming an unnamed spool file whose bytes Commit sends on. Owned by this object.
  int SeekableDescriptor();
  // Hands Descriptor() to a library that closes it itself; Commit then neither flushes nor syncs it.
  int ReleaseDescriptor();
  // `size` more bytes went to Descriptor() by another way than Stream(). Once another stretch of a
  // file is written, its write-back to the disk is started, so that the sync at Commit finds little
  // left to write and the disk works while the scan goes on.
  void Wrote(std::size_t size) noexcept;
  const std::string& TemporaryPath() const { return temporaryPath_; }  // empty while streaming
  // The name for messages: the path as given, "standard output" for "-".
  const std::string& Name() const { return name_; }
  // Where the file is going: the path as given, or the first name of a claimed series.
  const std::string& Path() const { return path_; }

  // Completes the file: flushes, syncs and renames into place (or sends the spool and closes the
  // stream). Throws WriteError; the temporary file is then gone and the target as it was.
  void Commit();
  // Drops the file. While streaming, what was sent stays sent.
  void Abandon() noexcept;

 private:
  enum class Kind { kReplace, kClaim, kStream };

  std::string FinishWriting();  // the reason when a flush, copy, sync or close failed
  void CloseQuietly() noexcept;
  void RemoveTemporary() noexcept;
  void CreateTemporary(const std::string& besidePath, mode_t mode);
  void RenameIntoPlace();
  void ClaimName();
  static ssize_t StreamWrite(void* self, const char* data, std::size_t size);

  OutputTarget target_;
  Kind kind_ = Kind::kReplace;
  std::string path_;
  std::string name_;
  std::string finalPath_;  // kReplace: the file behind any links
  std::string temporaryPath_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int fd_ = -1;
  int spool_ = -1;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<char[]> streamBuffer_;
  std::size_t unsynced_ = 0;  // bytes written since the last write-back was started
  bool released_ = false;
  bool done_ = false;
};

// Checks that `path` can be written (its directory exists and is writable, it is not a directory
// or a block device, nor standard output on a terminal) without creating or opening anything. Empty
// when it can, else the reason.
std::string CheckWritableDestination(const std::string& path);

// The name a write through `path` lands on: the end of its chain of symbolic links, which need not
// exist yet. Throws WriteError on a loop.
std::string FollowLinks(const std::string& path);

}  // namespace host
