// A stand-in for the thread of the windows: serves a state it was given, records what it was asked
// and refuses what it was told to refuse. The server's tests and the page's fixture server use it.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ui/session/ui_port.h"

namespace app::ui {

class FakeUiPort : public UiPort {
 public:
  explicit FakeUiPort(nlohmann::json state = nlohmann::json::object());

  UiActivity Activity() const override;
  std::string CurrentState() override;
  const ChangeFeed& Feed() const override { return feed_; }
  std::optional<Refusal> SubmitAction(const ActionRequest& action) override;
  std::optional<Refusal> OpenDialog(std::string_view dialog) override;
  std::optional<Refusal> SetSelection(const PageRect& selection) override;
  std::optional<Refusal> RequestStop() override;
  std::optional<Refusal> SetScanNaming(std::string_view format, std::string_view pattern) override;
  std::optional<Refusal> SetAutoProcessing(const AutoChoices& choices) override;
  std::optional<std::string> PreviewPng() override;
  std::optional<std::filesystem::path> WrittenFile(std::string_view name) override;
  bool IsWrittenFile(std::string_view name, dev_t device, ino_t inode) override;
  DocumentPort* Documents() override { return documents_; }

  // Publishes a new state to the feed.
  void SetState(nlohmann::json state);
  void RefuseNextWith(Refusal refusal);
  void AddWrittenFile(const std::filesystem::path& path);
  void SetPreview(std::string png);
  void CloseFeed() { feed_.Close(); }
  // The server installs the document's routes only for a side that has a document; set it before
  // the server is made.
  void SetDocuments(DocumentPort* documents) { documents_ = documents; }
  void SetActivity(UiActivity activity);

  // Everything asked so far, one JSON object per request, in order.
  std::vector<nlohmann::json> Requests() const;

 private:
  std::optional<Refusal> Record(nlohmann::json request);

  mutable std::mutex mutex_;
  nlohmann::json state_;
  ChangeFeed feed_;
  std::vector<nlohmann::json> requests_;
  std::optional<Refusal> refusal_;
  std::map<std::string, std::filesystem::path> files_;
  std::map<std::string, std::pair<dev_t, ino_t>> written_;
  std::optional<std::string> preview_;
  DocumentPort* documents_ = nullptr;
  UiActivity activity_;
};

}  // namespace app::ui
