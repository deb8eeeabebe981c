/*
 * Keeps the pages of one document in order, with a thumbnail and one step of undo for each, and
 * saves them as PDF on a thread of its own. A page's pixels go to a spool, and the list holds
 * shared pointers to them, so slow work can run on a page without the lock. mutex_ guards the list
 * and the state of the save, while saverMutex_ guards the start and the join of the save thread
 * and is taken first when both are needed. Changes call changed_ after mutex_ is released, and
 * State then gives the whole picture as JSON.
 */
#include "app/ui/document/session_document.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <future>

#include "app/ui/document/claim_recorder.h"
#include "host/processing/page_pixels.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

constexpr const char* kDefaultLanguage = "eng";
constexpr const char* kNoLanguage =
    "no OCR language data is installed (Debian's tesseract-ocr-LANG packages hold it, tesseract-ocr-eng for English)";

// The size by the page's layout, not what the spool takes for it. Adding and removing a page both
// use it, so bytes_ comes out even. A negative height counts as no rows instead of wrapping to a
// huge unsigned number.
std::size_t PageBytes(const host::ImageLayout& layout) {
  return host::PackedRowBytes(layout) * std::size_t(std::max<std::int32_t>(layout.height, 0));
}

std::string Megabytes(std::size_t bytes) {
  char text[32];
  // A megabyte here is 1024 x 1024 bytes, so 26214400 bytes read "25 MB".
  std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / (1024.0 * 1024.0));
  return text;
}

// A step of a page's change, whose failure leaves the page as it was and says why: short of memory,
// or what the step threw.
template <class Step>
std::optional<Refusal> PageChange(Step&& step) {
  // bad_alloc is itself a std::exception, so it has to be caught first to get its own answer.
  try {
    step();
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return Refusal{503, "not enough memory to change the page"};
  } catch (const std::exception& error) {
    return Refusal{500, error.what()};
  }
}

std::string PagesText(std::size_t pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

}  // namespace

SessionDocument::SessionDocument(std::filesystem::path outputDir, std::function<void()> changed, DocumentLimits limits)
    : outputDir_(std::move(outputDir)),
      changed_(std::move(changed)),
      limits_(limits),
      series_(std::make_shared<host::NumberedFiles>(outputDir_, "document-", ".pdf")),
      languages_(host::InstalledOcrLanguages()) {}

SessionDocument::~SessionDocument() { Shutdown(); }

void SessionDocument::Shutdown() {
  // Set before the join, because a running save asks for this flag through stopRequested. The join
  // then waits for the save to notice it rather than for the whole document to be written.
  closing_ = true;
  std::lock_guard starting(saverMutex_);
  // The check lets Shutdown run twice, as it does when the destructor follows an explicit call.
  if (saver_.joinable()) saver_.join();
}

std::optional<std::string> SessionDocument::WhyNoRoomFor(const host::ImageLayout& layout) const {
  const std::size_t bytes = PageBytes(layout);
  std::lock_guard lock(mutex_);
  // Filling the limit exactly is allowed: with 80 of 100 bytes used, a page of 20 fits and one of
  // 21 does not.
  if (bytes_ + bytes <= limits_.maxBytes) return std::nullopt;
  return "the document holds as much as dozscan keeps for one document (" + PagesText(pages_.size()) + ", " +
         Megabytes(bytes_) + "); save it as PDF and start a new document to add more pages";
}

// Keeps a page at the end of the document. The thumbnail task reads the local page pointer by
// reference, so on both the normal and the failing path the task has to end before that pointer
// goes away. A failure of either step is thrown to the caller with the list, the byte count and
// the version unchanged.
void SessionDocument::Append(std::shared_ptr<const host::PageImage> page, std::string scanName, std::string note,
                             bool halftone) {
  // The page is listed only once it is kept, so its thumbnail is made while the page is packed
  // (about a third of the time a full gray page takes here) rather than before.
  std::future<app::ui::Thumbnail> thumbnailMade = std::async(
      std::launch::async, [this, &page] { return MakeThumbnail(*page, limits_.thumbnailSide, limits_.thumbnailSide); });
  std::shared_ptr<const host::SpooledPage> spooled;
  try {
    {
      // The spool is made and written on this thread only; the saver reads what it was handed.
      std::lock_guard lock(mutex_);
      if (!spool_) spool_ = std::make_unique<host::PageSpool>(outputDir_);
    }
    spooled = spool_->Keep(*page);
  } catch (...) {
    thumbnailMade.wait();  // it reads the page
    throw;
  }
  // This also rethrows what went wrong in the thumbnail task, while the page is still unlisted.
  app::ui::Thumbnail thumbnail = thumbnailMade.get();
  // Gives up this function's hold on the full image, which is needed no more once the page is
  // spooled and its thumbnail made.
  page.reset();
  {
    std::lock_guard lock(mutex_);
    bytes_ += PageBytes(spooled->Layout());
    pages_.push_back(Entry{nextId_++,
                           std::move(scanName),
                           std::move(spooled),
                           std::move(thumbnail),
                           std::move(note),
                           {},
                           {},
                           {},
                           0,
                           halftone});
    notKept_.clear();
    ++version_;
  }
  changed_();
}

// The pages stay as they are, so version_ does too. The reason is shown until a page is added or
// removed or the document is cleared.
void SessionDocument::NotKept(const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    notKept_ = reason;
  }
  changed_();
}

// Call it with mutex_ held, and use the result only while it is held, since a page added or
// removed can invalidate the iterator. Pages are sought by id because their positions shift.
std::vector<SessionDocument::Entry>::iterator SessionDocument::Find(PageId page) {
  return std::find_if(pages_.begin(), pages_.end(), [page](const Entry& entry) { return entry.id == page; });
}

std::optional<Refusal> SessionDocument::RemovePage(PageId page) {
  {
    std::lock_guard lock(mutex_);
    const auto found = Find(page);
    if (found == pages_.end()) return Refusal{404, "that page is no longer in the document"};
    // Subtracted before the erase, after which the entry can no longer be read.
    bytes_ -= PageBytes(found->page->Layout());
    pages_.erase(found);
    notKept_.clear();
    ++version_;
  }
  changed_();
  return std::nullopt;
}

std::optional<Refusal> SessionDocument::MovePage(PageId page, std::size_t to) {
  {
    std::lock_guard lock(mutex_);
    const auto found = Find(page);
    if (found == pages_.end()) return Refusal{404, "that page is no longer in the document"};
    // Places count from 0 here but from 1 in the message: place 3 of a document with 3 pages is
    // refused as "no place 4".
    if (to >= pages_.size()) {
      return Refusal{400,
                     "the document has no place " + std::to_string(to + 1) + "; it has " + PagesText(pages_.size())};
    }
    const auto from = std::size_t(found - pages_.begin());
    // Nothing moved, so the version stays and nobody is told of a change.
    if (from == to) return std::nullopt;
    if (from < to) {
      // The pages between the two places close up by one. Moving A in A B C D to place 2 gives B C
      // A D.
      std::rotate(found, found + 1, pages_.begin() + std::ptrdiff_t(to) + 1);
    } else {
      // Here they make room instead: moving D in A B C D to place 1 gives A D B C.
      std::rotate(pages_.begin() + std::ptrdiff_t(to), found, found + 1);
    }
    ++version_;
  }
  changed_();
  return std::nullopt;
}

std::optional<Refusal> SessionDocument::ClearPages(std::uint64_t version) {
  {
    std::lock_guard lock(mutex_);
    // The caller passes the version it last saw, so a page added or changed since then is not
    // thrown away unseen.
    if (version != version_) {
      return Refusal{409, "the document changed meanwhile, so it was left as it is; look at it again"};
    }
    // The ids are not started over, so an id from the cleared document finds no page among the new
    // ones. The list of saved documents stays as well.
    pages_.clear();
    bytes_ = 0;
    notKept_.clear();
    problem_.clear();
    ++version_;
  }
  changed_();
  return std::nullopt;
}

std::optional<Refusal> SessionDocument::SaveDocument(const SaveRequest& request) {
  if (closing_) return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  // Held until the new thread is in saver_, so that two starts, or a start and the join in
  // Shutdown, do not touch saver_ at once.
  std::lock_guard starting(saverMutex_);
  host::Document pages;
  Saving saving{0, 0, request.ocr, "", request.title};
  std::uint64_t version = 0;
  {
    std::lock_guard lock(mutex_);
    if (saving_) return Refusal{409, "a document is being saved already"};
    if (pages_.empty()) return Refusal{409, "the document has no pages yet; each scan adds one"};
    if (request.ocr) {
      if (languages_.empty()) return Refusal{409, kNoLanguage};
      saving.language = request.language;
      // With no language named, English is taken when installed, else the first one listed. A
      // language that is named has to be installed, as the next check demands.
      if (saving.language.empty()) {
        const bool english = std::find(languages_.begin(), languages_.end(), kDefaultLanguage) != languages_.end();
        saving.language = english ? kDefaultLanguage : languages_.front();
      }
      if (std::find(languages_.begin(), languages_.end(), saving.language) == languages_.end()) {
        return Refusal{400, "no OCR language data for \"" + saving.language + "\" is installed"};
      }
    }
    // The save gets the pages as they stand now. A later edit puts another pointer into its entry
    // and leaves the page handed over here as it was.
    for (const Entry& entry : pages_) pages.Append(entry.page);
    saving.pages = pages_.size();
    // Kept with the saved file, so that comparing it with the current version tells whether the
    // document changed since.
    version = version_;
    // The last save is over (its state was cleared as its last step), so this waits only for its
    // thread to return.
    if (saver_.joinable()) saver_.join();
    // Cleared under the same lock that sets saving_. StopSaving sets it only while saving_ is
    // there, so a stop meant for this save cannot be wiped out here.
    stop_ = false;
    saving_ = saving;
    problem_.clear();
  }
  // saver_ must have been joined by now, since assigning to a std::thread that is still joinable
  // ends the program.
  saver_ =
      std::thread([this, pages = std::move(pages), saving, version]() mutable { RunSave(pages, saving, version); });
  changed_();
  return std::nullopt;
}

// The body of the save thread. It works on its own copies of the request and the page list, and
// takes mutex_ only to report progress and the result.
void SessionDocument::RunSave(const host::Document& pages, const Saving& saving, std::uint64_t version) {
  // This keeps hold of the claim, so that the name the save took can be asked for afterwards.
  auto claim = std::make_shared<ClaimRecorder>(series_);
  host::WriterOptions options;
  if (saving.ocr) options.ocrLanguage = saving.language;
  options.metadata.title = saving.title;
  host::SaveProgress progress;
  progress.pageDone = [this](std::size_t done) {
    {
      std::lock_guard lock(mutex_);
      if (saving_) saving_->done = done;
    }
    changed_();
  };
  // Either flag ends the save: stop_ belongs to this save alone, closing_ to the shutdown of the
  // whole document.
  progress.stopRequested = [this] { return stop_.load() || closing_.load(); };
  std::optional<Saved> saved;
  std::string problem;
  try {
    pages.Save(host::OutputTarget(std::shared_ptr<host::NameClaim>(claim)), host::ImageFormat::kPdf, options, progress);
    // Reached only when Save returned normally, so a stopped or failed save adds nothing to the
    // list of saved documents.
    saved = Saved{claim->ClaimedName(), saving.pages, saving.ocr, saving.language, version};
  } catch (const host::SaveStopped&) {
    // A stop arrives as an exception of its own type and is told to the user as a stop, not as a
    // failure.
    problem = "the save was stopped; no file was written";
  } catch (const std::exception& error) {
    problem = std::string("the document was not saved: ") + error.what();
  }
  {
    std::lock_guard lock(mutex_);
    // The end of the save and its result are set under one lock, so State cannot show a save that
    // is over without its file or its problem.
    saving_.reset();
    if (saved) saved_.push_back(std::move(*saved));
    problem_ = problem;
  }
  changed_();
}

// Only asks for the stop and returns at once. The save ends when it next checks the flag, and
// RunSave then announces the change.
std::optional<Refusal> SessionDocument::StopSaving() {
  std::lock_guard lock(mutex_);
  if (!saving_) return Refusal{409, "no document is being saved"};
  stop_ = true;
  return std::nullopt;
}

std::uint64_t SessionDocument::Version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

std::optional<std::string> SessionDocument::Thumbnail(PageId page) {
  std::lock_guard lock(mutex_);
  const auto found = Find(page);
  if (found == pages_.end()) return std::nullopt;
  return found->thumbnail.png;
}

// Works in three parts: it takes the page's pointer under the lock, makes the new page without it,
// then takes the lock again and swaps the result in if the page is still the same. Undo needs no
// pixel work and is finished in the first part.
std::optional<Refusal> SessionDocument::EditPage(PageId page, const PageEdit& edit) {
  using Kind = PageEdit::Kind;
  std::shared_ptr<const host::SpooledPage> before;
  {
    std::lock_guard lock(mutex_);
    const auto found = Find(page);
    if (found == pages_.end()) return Refusal{404, "that page is no longer in the document"};
    if (edit.kind == Kind::kUndo) {
      if (!found->previous) return Refusal{409, "the page has no change to undo"};
      bytes_ -= PageBytes(found->page->Layout());
      bytes_ += PageBytes(found->previous->Layout());
      // The earlier page is moved back and its place emptied, so there is one step of undo and no
      // redo: a second undo in a row is refused.
      found->page = std::move(found->previous);
      found->note = std::move(found->previousNote);
      found->thumbnail = std::move(found->previousThumbnail);
      found->previous.reset();
      found->previousNote.clear();
      // Undo counts upward too, so a revision number does not come back with different pixels.
      ++found->revision;
      ++version_;
    } else if (found->halftone && (edit.kind == Kind::kStraighten || edit.kind == Kind::kCrop)) {
      return Refusal{409, "a halftone page is only turned whole; straightening or cropping would break up its dots"};
    } else {
      before = found->page;
    }
  }
  // before stays null only for an undo, which is already done at this point.
  if (!before) {
    changed_();
    return std::nullopt;
  }
  // The work is done outside the lock: straightening a full page takes a tenth of a second, and the
  // strip and a save go on meanwhile.
  host::processing::Steps steps;
  // The angles run clockwise, so a quarter turn left is 270.
  if (edit.kind == Kind::kRotateLeft) steps.rotate = 270;
  if (edit.kind == Kind::kRotateRight) steps.rotate = 90;
  if (edit.kind == Kind::kStraighten) steps.deskew = true;
  if (edit.kind == Kind::kCrop) steps.cropBox = edit.box;
  host::processing::Outcome outcome;
  if (auto refused = PageChange([&] {
        outcome = host::processing::LoadProcessingModule().Process(host::processing::ToPixels(*before->Load()), steps);
      })) {
    return refused;
  }
  // The last note of the processing describes the change, except for the two turns, which get
  // fixed words below.
  std::string note = outcome.notes.empty() ? std::string() : outcome.notes.back();
  if (edit.kind == Kind::kRotateLeft) note = "rotated left";
  if (edit.kind == Kind::kRotateRight) note = "rotated right";
  if (edit.kind == Kind::kStraighten && outcome.skewDegrees == 0) {
    // The pixels stay, and so does the undo of the last change; only the note says why.
    {
      std::lock_guard lock(mutex_);
      const auto found = Find(page);
      if (found == pages_.end()) return Refusal{404, "that page is no longer in the document"};
      found->note = note;
      // The note is part of what State shows, so the version grows. The entry's revision does not,
      // because its pixels are the same.
      ++version_;
    }
    changed_();
    return std::nullopt;
  }
  std::shared_ptr<const host::SpooledPage> after;
  app::ui::Thumbnail thumbnail;
  if (auto refused = PageChange([&] {
        const host::PageImage changed = host::processing::ToPageImage(std::move(outcome.page));
        // Thumbnail and spooled page are both made before the lock is taken again, so a failure in
        // either leaves the entry untouched.
        thumbnail = MakeThumbnail(changed, limits_.thumbnailSide, limits_.thumbnailSide);
        after = spool_->Keep(changed);
      })) {
    return refused;
  }
  {
    std::lock_guard lock(mutex_);
    const auto found = Find(page);
    if (found == pages_.end()) return Refusal{404, "that page is no longer in the document"};
    // An edit or undo that finished meanwhile has put another pointer here. Holding before keeps
    // its address from being reused, so an equal pointer does mean the same page.
    if (found->page != before) return Refusal{409, "the page changed meanwhile, so it was left as it is"};
    bytes_ -= PageBytes(before->Layout());
    bytes_ += PageBytes(after->Layout());
    // The old page, thumbnail and note move aside before the new ones take their places, and
    // overwrite what an earlier edit left for undo.
    found->previous = std::move(before);
    found->previousThumbnail = std::move(found->thumbnail);
    found->previousNote = std::move(found->note);
    found->page = std::move(after);
    found->note = std::move(note);
    found->thumbnail = std::move(thumbnail);
    ++found->revision;
    ++version_;
  }
  changed_();
  return std::nullopt;
}

// A larger picture than the strip's, made anew at each call. Loading and scaling run without the
// lock, and the shared pointer keeps the page alive even if it is removed meanwhile.
std::optional<std::string> SessionDocument::View(PageId page) {
  std::shared_ptr<const host::SpooledPage> image;
  {
    std::lock_guard lock(mutex_);
    const auto found = Find(page);
    if (found == pages_.end()) return std::nullopt;
    image = found->page;
  }
  return MakeThumbnail(*image->Load(), limits_.viewSide, limits_.viewSide).png;
}

std::optional<std::filesystem::path> SessionDocument::SavedDocument(std::string_view name) {
  return series_->Find(name);
}

bool SessionDocument::IsSavedDocument(std::string_view name, dev_t device, ino_t inode) {
  return series_->IsWritten(name, device, inode);
}

// Builds everything from the lists under one lock, so pages, version and progress belong to the
// same moment.
json SessionDocument::State() const {
  const std::vector<std::string> stillThere = series_->Written();
  std::lock_guard lock(mutex_);
  json pages = json::array();
  for (const Entry& entry : pages_) {
    const host::ImageLayout& layout = entry.page->Layout();
    pages.push_back({{"id", entry.id},
                     {"scan", entry.scan},
                     {"width", layout.width},
                     {"height", layout.height},
                     {"dpi", layout.dpi},
                     {"bitsPerPixel", layout.bitsPerPixel},
                     {"note", entry.note},
                     {"canUndo", entry.previous != nullptr},
                     {"revision", entry.revision},
                     {"halftone", entry.halftone},
                     {"thumbnail", {{"width", entry.thumbnail.width}, {"height", entry.thumbnail.height}}}});
  }
  json saved = json::array();
  for (const Saved& document : saved_) {
    // A document whose file the series no longer lists is left out of the answer, though its entry
    // stays in saved_.
    if (std::find(stillThere.begin(), stillThere.end(), document.name) == stillThere.end()) continue;
    saved.push_back({{"name", document.name},
                     {"path", (outputDir_ / document.name).string()},
                     {"pages", document.pages},
                     {"ocr", document.ocr},
                     {"language", document.language},
                     {"version", document.version}});
  }
  // The same choice as SaveDocument makes for an empty language, so the default shown is the one
  // used.
  const bool english = std::find(languages_.begin(), languages_.end(), kDefaultLanguage) != languages_.end();
  // Of "default" and "missing" exactly one is null, depending on whether a language is installed.
  // "saving" is null when no save is running.
  return {{"version", version_},
          {"pages", std::move(pages)},
          {"bytes", bytes_},
          {"maxBytes", limits_.maxBytes},
          {"notKept", notKept_},
          {"ocr",
           {{"languages", languages_},
            {"default", languages_.empty() ? json(nullptr) : json(english ? kDefaultLanguage : languages_.front())},
            {"missing", languages_.empty() ? json(kNoLanguage) : json(nullptr)}}},
          {"saving", saving_ ? json{{"pages", saving_->pages},
                                    {"done", saving_->done},
                                    {"ocr", saving_->ocr},
                                    {"language", saving_->language}}
                             : json(nullptr)},
          {"saved", std::move(saved)},
          {"problem", problem_}};
}

}  // namespace app::ui
