// The files a run made: the last prescan and the scans written.
#include <string>

#include "app/ui/server/checked_file.h"
#include "app/ui/server/embedded_assets.h"
#include "app/ui/server/http_replies.h"
#include "app/ui/server/ui_server.h"

namespace app::ui {

// The handlers capture `this`, so the UiServer must outlive the routes installed here.
void UiServer::InstallFileRoutes(GuardedServer& http) {
  http.Get("/api/preview.png", [this](const httplib::Request&, httplib::Response& res) {
    auto png = ui_.PreviewPng();
    if (!png) return SendError(res, 404, "no prescan yet");
    res.set_content(std::move(*png), "image/png");
  });

  http.Get(R"(/api/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1].str();
    // The requested name is looked up, not joined to a directory. The content type below comes
    // from the name of the path found, and the callback ties the reply to the file's device and
    // inode.
    const auto path = ui_.WrittenFile(name);
    if (!path) return SendError(res, 404, "no such scan");
    ServeWrittenFile(
        *path, [&](dev_t device, ino_t inode) { return ui_.IsWrittenFile(name, device, inode); },
        std::string(ContentTypeFor(path->filename().string())), res);
  });
}

}  // namespace app::ui
