// Where the page's scans go: each to its file, as any scan, and, when the session's document has
// room for it, whole into memory as a page of that document too. The file comes first: a page is
// kept only once its file is written, and a page that cannot be kept never costs the file.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/document/claim_recorder.h"
#include "host/session/host_session.h"
#include "host/session/page_sink.h"
#include "host/session/scan_loop.h"

namespace app::ui {

class FileAndPageSink final : public host::LineSink {
 public:
  struct Hooks {
    // Where the file of a scan of this layout goes, asked as the scan begins.
    std::function<host::ScanTarget(const host::ImageLayout&)> target;
    // Why a page of this layout cannot be kept, or nothing when it can.
    std::function<std::optional<std::string>(const host::ImageLayout&)> refusePage;
    // The page and the name its file took (empty when the target was a path), once the file is written.
    std::function<void(std::shared_ptr<const host::PageImage> page, const std::string& fileName)> keep;
    // The file was written, the page was not kept: why.
    std::function<void(const std::string& reason)> notKept;
  };

  FileAndPageSink(Hooks hooks, host::WriterOptions options) : hooks_(std::move(hooks)), options_(std::move(options)) {}

  void Begin(const host::ImageLayout& layout) override;
  void WriteRows(const BYTE* rows, int count, std::size_t stride) override;
  void Finish() override;
  void Abandon() noexcept override;

 private:
  void DropPage(const std::string& reason);

  Hooks hooks_;
  host::WriterOptions options_;
  std::unique_ptr<host::FileSink> file_;
  std::shared_ptr<ClaimRecorder> claim_;
  std::unique_ptr<host::PageSink> page_;
  std::shared_ptr<const host::PageImage> finished_;
  std::string notKept_;
};

}  // namespace app::ui
