/*
 * Feeds each scan to a file and, where a page may be kept, to a page in memory. Errors of the file
 * reach the caller, while failures in adding rows to the page or keeping it only drop the page and
 * leave a reason in notKept_, which Finish reports once the file is written.
 */
#include "app/ui/session/file_and_page_sink.h"

#include <exception>
#include <new>

namespace app::ui {

void FileAndPageSink::Begin(const host::ImageLayout& layout) {
  // Clears whatever an unfinished scan left, including its reason in notKept_.
  Abandon();
  host::ScanTarget target = hooks_.target(layout);
  if (target.output.claim) {
    // The recorder wraps the claim so that Finish can learn the name the file took; without a
    // claim that name stays empty.
    claim_ = std::make_shared<ClaimRecorder>(std::move(target.output.claim));
    target.output = host::OutputTarget(std::shared_ptr<host::NameClaim>(claim_));
  }
  file_ = std::make_unique<host::FileSink>(target.output, target.format, options_);
  file_->Begin(layout);
  if (auto refusal = hooks_.refusePage ? hooks_.refusePage(layout) : std::nullopt) {
    notKept_ = *refusal;
    // With page_ left null, WriteRows and Finish serve the file alone.
    return;
  }
  try {
    page_ = std::make_unique<host::PageSink>(
        [this](std::shared_ptr<const host::PageImage> page) { finished_ = std::move(page); });
    page_->Begin(layout);
  } catch (const std::bad_alloc&) {
    DropPage("there is not enough memory to keep the page");
  }
}

void FileAndPageSink::WriteRows(const BYTE* rows, int count, std::size_t stride) {
  file_->WriteRows(rows, count, stride);
  if (!page_) return;
  try {
    page_->WriteRows(rows, count, stride);
  } catch (const std::exception& error) {
    DropPage(error.what());
  }
}

void FileAndPageSink::Finish() {
  file_->Finish();
  file_.reset();
  const std::string name = claim_ ? claim_->ClaimedName() : std::string();
  claim_.reset();
  if (page_) {
    try {
      page_->Finish();
    } catch (const std::exception& error) {
      DropPage(error.what());
    }
    page_.reset();
  }
  if (finished_) {
    // The scan is written whatever happens to its page now.
    try {
      hooks_.keep(std::move(finished_), name);
    } catch (const std::exception& error) {
      notKept_ = error.what();
    }
    finished_.reset();
  }
  if (!notKept_.empty() && hooks_.notKept) {
    hooks_.notKept(notKept_);
  }
  notKept_.clear();
}

void FileAndPageSink::Abandon() noexcept {
  if (file_) file_->Abandon();
  file_.reset();
  claim_.reset();
  page_.reset();
  finished_.reset();
  notKept_.clear();
}

void FileAndPageSink::DropPage(const std::string& reason) {
  page_.reset();
  finished_.reset();
  notKept_ = reason;
}

}  // namespace app::ui
