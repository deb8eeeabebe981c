#include "app/session/page_loop.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/session/page_prompt.h"
#include "host/documents/document.h"
#include "host/session/host_session.h"
#include "host/session/page_sink.h"

namespace app {
namespace {

// Where the pages go. Nothing appears on disk before Commit.
class PageOutput {
 public:
  virtual ~PageOutput() = default;
  virtual std::shared_ptr<host::LineSink> SinkForPage(int page) = 0;
  virtual int Pages() const = 0;
  // Waits for the text of the pages scanned; throws host::SaveStopped when a stop came meanwhile.
  virtual void Settle() {}
  // The page last scanned into its sink is complete.
  virtual void PageDone() {}
  virtual void Commit() = 0;
};

class DocumentOutput final : public PageOutput {
 public:
  DocumentOutput(const DocumentPlan& plan, const std::function<bool()>& stopRequested)
      : writer_(host::OpenDocumentWriter(plan.path, plan.format, plan.writer)) {
    // A stop while the writer waits for text cancels the recognition, as a stop of the scan ends it.
    writer_->Follow(host::SaveProgress{nullptr, stopRequested});
  }
  std::shared_ptr<host::LineSink> SinkForPage(int) override {
    return std::make_shared<host::PageSink>(host::AddTo(*writer_));
  }
  int Pages() const override { return writer_->PageCount(); }
  void Settle() override { writer_->Settle(); }
  void Commit() override { writer_->Commit(); }

 private:
  std::unique_ptr<host::DocumentWriter> writer_;
};

// A file per page. Each page's file is renamed into place as soon as its page is complete, as the
// usual scanning tools do: a page that failed later takes nothing from the pages before it, which
// the user has already been told were scanned.
class FilesOutput final : public PageOutput {
 public:
  explicit FilesOutput(const DocumentPlan& plan) : plan_(plan) {}

  // Named when the page arrives, by the pages kept so far: a page left out as blank leaves no gap.
  std::shared_ptr<host::LineSink> SinkForPage(int) override { return std::make_shared<HeldFileSink>(*this); }
  int Pages() const override { return static_cast<int>(kept_.size()); }
  void PageDone() override {
    if (!done_) return;
    done_->Commit();
    done_.reset();
    kept_.push_back(donePath_);
  }
  void Commit() override {}
  const std::vector<std::string>& Kept() const { return kept_; }

 private:
  class HeldFileSink final : public host::LineSink {
   public:
    explicit HeldFileSink(FilesOutput& output) : output_(output) {}
    // A page's file that cannot be written is a write error, named by the writer.
    void Begin(const host::ImageLayout& layout) override {
      path_ = output_.plan_.PathOfPage(static_cast<int>(output_.kept_.size()) + 1);
      writer_ = host::OpenImageWriter(path_, output_.plan_.format, layout, output_.plan_.writer);
    }
    void WriteRows(const BYTE* rows, int count, std::size_t stride) override {
      for (int i = 0; i < count; ++i) writer_->WriteRow(rows + std::size_t(i) * stride);
    }
    // Renamed only once the page counts as scanned: the driver may still report a failure.
    void Finish() override {
      output_.done_ = std::move(writer_);
      output_.donePath_ = path_;
    }
    void Abandon() noexcept override { writer_.reset(); }

   private:
    FilesOutput& output_;
    std::string path_;
    std::unique_ptr<host::ImageWriter> writer_;
  };

  const DocumentPlan& plan_;
  std::unique_ptr<host::ImageWriter> done_;
  std::string donePath_;
  std::vector<std::string> kept_;
};

// "p1.png", "p1.png and p2.png", "p1.png, p2.png and p3.png", "the 40 files p1.png to p40.png".
std::string FilesText(const std::vector<std::string>& files) {
  if (files.size() > 3) {
    return "the " + std::to_string(files.size()) + " files " + files.front() + " to " + files.back();
  }
  std::string text;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) text += i + 1 == files.size() ? " and " : ", ";
    text += files[i];
  }
  return text;
}

std::string PagesText(int pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

}  // namespace

int ScanPages(const DocumentPlan& plan, const PageLoopHooks& hooks, std::ostream& err) {
  std::unique_ptr<PageOutput> output;
  if (plan.document) {
    output = std::make_unique<DocumentOutput>(plan, hooks.stopRequested);
  } else {
    output = std::make_unique<FilesOutput>(plan);
  }
  const bool onePage = plan.pages && *plan.pages == 1 && !plan.prompt;
  const bool recognising = plan.document && !plan.writer.ocrLanguage.empty();

  const auto endProgressLine = [&hooks] {
    if (hooks.endProgressLine) hooks.endProgressLine();
  };
  auto fail = [&](int page, const PageFailure& failure) {
    endProgressLine();
    // A write error says which file and why, as the first thing the user reads.
    if (failure.writeFailed) err << "dozscan: " << failure.reason << "\n";
    const int status = failure.refused ? 2 : 1;
    if (onePage || failure.refused) {
      if (failure.report) {
        for (std::size_t start = 0; start <= failure.reason.size();) {
          const std::size_t end = std::min(failure.reason.find('\n', start), failure.reason.size());
          err << "dozscan: " << failure.reason.substr(start, end - start) << "\n";
          start = end + 1;
        }
      } else if (!failure.writeFailed) {
        err << "dozscan: no image was made: " << failure.reason << "\n";
      }
      return status;
    }
    err << "dozscan: page " << page << " was not scanned";
    if (!failure.writeFailed) {
      std::string reason = failure.reason;
      for (std::size_t at = reason.find('\n'); at != std::string::npos; at = reason.find('\n', at)) {
        reason.replace(at, 1, "; ");
      }
      err << ": " << reason;
    }
    const int kept = output->Pages();
    if (plan.perPageFiles) {
      const auto& files = static_cast<const FilesOutput&>(*output).Kept();
      err << (files.empty() ? std::string("; nothing was written") : "; kept " + FilesText(files)) << "\n";
      return 1;
    }
    if (plan.keepPartial && kept > 0) {
      try {
        output->Commit();
        err << "; kept the " << PagesText(kept) << " before it in " << plan.path << "\n";
      } catch (const std::exception& error) {
        err << "; keeping the pages before it failed too: " << error.what() << "\n";
      }
    } else {
      err << "; nothing was written" << (plan.keepPartial ? "" : " (--keep-partial keeps the pages before it)") << "\n";
    }
    return 1;
  };

  PageProcessing processing(hooks.processing, onePage, hooks.progress, endProgressLine, err);
  int page = 0;
  for (;;) {
    const int next = page + 1;
    if (plan.pages && next > *plan.pages) break;
    if (plan.prompt) {
      const PageAnswer answer = AskForPage(next, hooks.input, err, hooks.stopRequested);
      if (answer == PageAnswer::kFinish) break;
      if (answer == PageAnswer::kStopped) return fail(next, PageFailure{"stopped"});
    }
    // A stop before the first page still goes through the driver's dialog, which says "Scan Stopped."
    // as the host tells it; between pages the loop says it.
    if (next > 1 && hooks.stopRequested && hooks.stopRequested()) return fail(next, PageFailure{"stopped"});
    // A single page needs no name; the pages of a document are told apart.
    // Which language the text is read in says why a page's text may come out wrong.
    const std::string& language = plan.writer.ocrLanguage;
    if (hooks.progress && !onePage) {
      endProgressLine();
      err << "Page " << next;
      if (plan.pages) err << " of " << *plan.pages;
      if (!language.empty()) err << ", text read in " << language;
      err << "\n" << std::flush;
    } else if (hooks.progress && !language.empty()) {
      endProgressLine();
      err << "Text read in " << language << "\n" << std::flush;
    }
    if (hooks.placePage) hooks.placePage(next);
    host::Session().scanSink = processing.SinkFor(output->SinkForPage(next), next);
    const std::optional<PageFailure> failure = hooks.scanPage();
    host::Session().scanSink.reset();
    if (failure) return fail(next, *failure);
    processing.PageLeftOut();
    try {
      output->PageDone();
    } catch (const std::exception& error) {
      return fail(next, PageFailure{error.what(), true});
    }
    page = next;
    // The text is read beside the next page's scan, seconds a page; the user sees why it takes on.
    if (hooks.progress && recognising) {
      endProgressLine();
      err << "Page " << page << ": reading the text\n" << std::flush;
    }
  }
  if (output->Pages() == 0 && processing.PagesLeftOut() > 0) {
    err << "dozscan: every page was blank; nothing was written\n";
    return 1;
  }
  if (output->Pages() == 0) {
    err << "dozscan: no page was scanned; nothing was written\n";
    return 1;
  }
  // A stop while the last pages' text is read is a stop like any other: no file is made.
  const auto stopped = [&] {
    endProgressLine();
    err << "Scan Stopped.\ndozscan: stopped while reading the text; nothing was written\n";
    return 1;
  };
  try {
    output->Settle();
  } catch (const host::SaveStopped&) {
    return stopped();
  }
  if (recognising && hooks.stopRequested && hooks.stopRequested()) return stopped();
  output->Commit();
  return 0;
}

}  // namespace app
