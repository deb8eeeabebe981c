/*
 * Stands in for the windows' side of the server: tests put state, files, a preview and refusals
 * in, and read back what the server asked. Each request becomes one JSON object that passes
 * through Record, which logs it and answers with the refusal waiting, if there is one. State goes
 * out through the feed, each time under a higher version. One mutex guards the fields that the
 * server's threads and the test both use; the feed's latest state and the document pointer are
 * read without it.
 */
#include "tests/app/ui/fake_ui_port.h"

#include <sys/stat.h>

namespace app::ui {

using json = nlohmann::json;

// Goes through SetState so that the feed already holds a state before the first request.
FakeUiPort::FakeUiPort(json state) { SetState(std::move(state)); }

void FakeUiPort::SetState(json state) {
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
  json published = state_;
  // The version goes only into the published copy; state_ stays as given. Holding the lock from
  // reading the latest version to publishing keeps two callers from using the same number: after
  // version 4 comes 5, then 6.
  published["version"] = feed_.Latest().version + 1;
  feed_.Publish(published.dump());
}

UiActivity FakeUiPort::Activity() const {
  std::lock_guard lock(mutex_);
  return activity_;
}

void FakeUiPort::SetActivity(UiActivity activity) {
  std::lock_guard lock(mutex_);
  activity_ = activity;
}

std::string FakeUiPort::CurrentState() { return feed_.Latest().state; }

std::optional<Refusal> FakeUiPort::Record(json request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  auto refusal = std::move(refusal_);
  // A moved-from optional still counts as holding a value, so without the reset each later request
  // would be refused too. The refused request has been logged all the same.
  refusal_.reset();
  return refusal;
}

std::optional<Refusal> FakeUiPort::SubmitAction(const ActionRequest& action) {
  json request{{"request", "action"}, {"action", std::string(ActionName(action.kind))}};
  // Fields are recorded only where the kind of action uses them, and window only when it is not 0,
  // so a log entry shows just what mattered.
  if (TargetsControl(action.kind) || action.kind == ActionKind::Answer) request["id"] = action.id;
  if (action.kind == ActionKind::Type) request["text"] = action.text;
  if (action.kind == ActionKind::Pick) request["index"] = action.index;
  if (action.window != 0) request["window"] = action.window;
  if (action.kind == ActionKind::Scroll) {
    request["code"] = action.code;
    request["thumb"] = action.thumb;
  }
  return Record(std::move(request));
}

std::optional<Refusal> FakeUiPort::OpenDialog(std::string_view dialog) {
  return Record({{"request", "open"}, {"dialog", std::string(dialog)}});
}

std::optional<Refusal> FakeUiPort::SetSelection(const PageRect& s) {
  return Record({{"request", "selection"}, {"left", s.left}, {"top", s.top}, {"right", s.right}, {"bottom", s.bottom}});
}

std::optional<Refusal> FakeUiPort::RequestStop() { return Record({{"request", "stop"}}); }

std::optional<Refusal> FakeUiPort::SetScanNaming(std::string_view format, std::string_view pattern) {
  return Record({{"request", "output"}, {"format", std::string(format)}, {"pattern", std::string(pattern)}});
}

std::optional<Refusal> FakeUiPort::SetAutoProcessing(const AutoChoices& c) {
  return Record({{"request", "processing"},
                 {"deskew", c.deskew},
                 {"autoRotate", c.autoRotate},
                 {"crop", c.crop},
                 {"skipBlank", c.skipBlank}});
}

std::optional<std::string> FakeUiPort::PreviewPng() {
  std::lock_guard lock(mutex_);
  return preview_;
}

std::optional<std::filesystem::path> FakeUiPort::WrittenFile(std::string_view name) {
  std::lock_guard lock(mutex_);
  const auto found = files_.find(std::string(name));
  // An unknown name gives nullopt. The disk is not consulted, so a file removed since is still
  // found here.
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

void FakeUiPort::RefuseNextWith(Refusal refusal) {
  std::lock_guard lock(mutex_);
  refusal_ = std::move(refusal);
}

bool FakeUiPort::IsWrittenFile(std::string_view name, dev_t device, ino_t inode) {
  std::lock_guard lock(mutex_);
  const auto found = written_.find(std::string(name));
  // Compares with the device and inode noted when the file was added, so a replacement under the
  // same name does not match.
  return found != written_.end() && found->second.first == device && found->second.second == inode;
}

void FakeUiPort::AddWrittenFile(const std::filesystem::path& path) {
  struct stat facts {};
  // lstat does not follow a symbolic link, so a link is noted by its own identity and not by its
  // target's. If nothing is there, the name can still be looked up, but this call records no
  // identity for it.
  const bool there = ::lstat(path.c_str(), &facts) == 0;
  std::lock_guard lock(mutex_);
  files_[path.filename().string()] = path;
  // As the host records a file it wrote: the file that is there now, never one put there later.
  if (there) written_[path.filename().string()] = {facts.st_dev, facts.st_ino};
}

void FakeUiPort::SetPreview(std::string png) {
  std::lock_guard lock(mutex_);
  preview_ = std::move(png);
}

std::vector<json> FakeUiPort::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can read it while requests go on arriving.
  return requests_;
}

}  // namespace app::ui
