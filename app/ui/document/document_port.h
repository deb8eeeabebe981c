// What the page server asks of the document that the session's scans make: its pages are moved,
// removed and saved as one PDF here, away from the windows, so that none of it waits for a scan and
// a save that takes minutes (OCR) holds up nothing else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/session/ui_port.h"
#include "host/processing/processing_module.h"

namespace app::ui {

using PageId = std::uint64_t;

struct SaveRequest {
  bool ocr = false;
  std::string language;    // empty: the default language; used only with ocr
  std::string title = {};  // of the PDF; none when empty
};

// What a person does to one page in the strip.
struct PageEdit {
  enum class Kind { kRotateLeft, kRotateRight, kStraighten, kCrop, kUndo } kind = Kind::kUndo;
  host::processing::Box box;  // kCrop: in the page's pixels
};

class DocumentPort {
 public:
  virtual ~DocumentPort() = default;

  // Each returns the refusal, or nothing when it was done (or, for a save, begun). Pages are named
  // by their id, never by their place, so a page moved or removed in another tab meanwhile is
  // never mistaken for another.
  virtual std::optional<Refusal> RemovePage(PageId page) = 0;
  // The page goes to place `to` (0 the first); the pages between shift by one.
  virtual std::optional<Refusal> MovePage(PageId page, std::size_t to) = 0;
  // Empties the document if it is still at `version`, the one the user saw.
  virtual std::optional<Refusal> ClearPages(std::uint64_t version) = 0;
  virtual std::optional<Refusal> SaveDocument(const SaveRequest& request) = 0;
  virtual std::optional<Refusal> StopSaving() = 0;
  // Changes one page; the page as it was before its last change is kept, for kUndo.
  virtual std::optional<Refusal> EditPage(PageId page, const PageEdit& edit) = 0;
  // The version of the pages and their order: it grows with every change of them, so the page
  // knows when a state it is shown holds a change it asked for.
  virtual std::uint64_t Version() const = 0;

  // The page's thumbnail as PNG; nothing for a page that is not in the document.
  virtual std::optional<std::string> Thumbnail(PageId page) = 0;
  // A larger picture of the page as PNG, to draw a rectangle on.
  virtual std::optional<std::string> View(PageId page) = 0;
  // A document saved under that name, only while it is still the file saved.
  virtual std::optional<std::filesystem::path> SavedDocument(std::string_view name) = 0;
  // Whether the opened file of `device` and `inode` is the document saved under `name`.
  virtual bool IsSavedDocument(std::string_view name, dev_t device, ino_t inode) = 0;
};

}  // namespace app::ui
