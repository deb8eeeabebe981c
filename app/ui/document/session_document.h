// The document that the scans of a `dozscan ui` session make: every completed scan is a page, kept
// packed in an unnamed file of the output folder as the scanner delivered it (memory holds only its
// thumbnail), which the user orders and prunes in the page's strip and
// saves as one PDF (optionally searchable) into the output folder. A save runs on a thread of its
// own with the pages as they were when it began, so neither the windows nor the strip wait for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/document/document_port.h"
#include "app/ui/document/page_thumbnail.h"
#include "host/documents/document.h"
#include "host/documents/page_spool.h"
#include "host/files/numbered_files.h"

namespace app::ui {

struct DocumentLimits {
  // The pages' pixels together, as scanned: about 120 gray A4 pages at 300 dpi, 900 in line art.
  std::size_t maxBytes = std::size_t{1} << 30;
  std::int32_t thumbnailSide = 200;  // pixels, the longer side of a thumbnail at most
  std::int32_t viewSide = 1000;      // pixels, the longer side of the view a rectangle is drawn on
};

class SessionDocument final : public DocumentPort {
 public:
  // Documents are saved into `outputDir` as document-0001.pdf, document-0002.pdf, ... each under the
  // first name free when it is complete. `changed` is called whenever State() would give something
  // new; from any thread, never under a lock of this object.
  SessionDocument(std::filesystem::path outputDir, std::function<void()> changed, DocumentLimits limits = {});
  // Stops a running save (nothing of it is left) and waits for it.
  ~SessionDocument() override;
  SessionDocument(const SessionDocument&) = delete;
  SessionDocument& operator=(const SessionDocument&) = delete;

  // Why a page of this layout cannot be added, or nothing when it can.
  std::optional<std::string> WhyNoRoomFor(const host::ImageLayout& layout) const;
  // A completed scan and the name of its file. Throws what the thumbnail throws; then nothing changed.
  // A halftone page (`halftone`) is only turned: straightening or cropping would break up its dots.
  void Append(std::shared_ptr<const host::PageImage> page, std::string scanName, std::string note = {},
              bool halftone = false);
  // The last scan was written to its file but did not become a page.
  void NotKept(const std::string& reason);

  // What the page shows: the pages in order, a save under way, the documents saved.
  nlohmann::json State() const;
  // Any thread: a running save stops, and later ones are refused.
  void Shutdown();

  std::optional<Refusal> RemovePage(PageId page) override;
  std::optional<Refusal> MovePage(PageId page, std::size_t to) override;
  std::optional<Refusal> ClearPages(std::uint64_t version) override;
  std::optional<Refusal> SaveDocument(const SaveRequest& request) override;
  std::optional<Refusal> StopSaving() override;
  std::optional<Refusal> EditPage(PageId page, const PageEdit& edit) override;
  std::uint64_t Version() const override;
  std::optional<std::string> Thumbnail(PageId page) override;
  std::optional<std::string> View(PageId page) override;
  std::optional<std::filesystem::path> SavedDocument(std::string_view name) override;
  bool IsSavedDocument(std::string_view name, dev_t device, ino_t inode) override;

 private:
  struct Entry {
    PageId id;
    std::string scan;
    std::shared_ptr<const host::SpooledPage> page;
    app::ui::Thumbnail thumbnail;
    std::string note;                                   // what the last change did ("straightened by 2.3°")
    std::shared_ptr<const host::SpooledPage> previous;  // the page before its last change
    app::ui::Thumbnail previousThumbnail;
    std::string previousNote;
    std::uint64_t revision = 0;  // grows with each change of the page, so the page loads its thumbnail anew
    bool halftone = false;
  };
  struct Saving {
    std::size_t pages;
    std::size_t done;
    bool ocr;
    std::string language;
    std::string title;
  };
  struct Saved {
    std::string name;
    std::size_t pages;
    bool ocr;
    std::string language;
    std::uint64_t version;  // of the document when it was saved
  };

  void RunSave(const host::Document& pages, const Saving& saving, std::uint64_t version);
  std::vector<Entry>::iterator Find(PageId page);

  const std::filesystem::path outputDir_;
  const std::function<void()> changed_;
  const DocumentLimits limits_;
  const std::shared_ptr<host::NumberedFiles> series_;
  const std::vector<std::string> languages_;  // OCR languages installed when the session began

  mutable std::mutex mutex_;
  std::unique_ptr<host::PageSpool> spool_;  // made with the first page
  std::vector<Entry> pages_;
  std::uint64_t version_ = 1;  // of the pages and their order, nothing else
  PageId nextId_ = 1;
  std::size_t bytes_ = 0;
  std::string notKept_;
  std::optional<Saving> saving_;
  std::vector<Saved> saved_;
  std::string problem_;  // why the last save wrote nothing

  std::mutex saverMutex_;  // starting and joining the saver
  std::thread saver_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closing_{false};
};

}  // namespace app::ui
