// The page server's routes for the session's document: the pages' thumbnails, removing, moving and
// clearing pages, saving them as one PDF and downloading what was saved. They are installed on a
// server whose pre-routing handler has already checked every request (token, Host, Origin) and set
// the page's headers, as for every other route.
#pragma once

#include <httplib.h>

#include <functional>

#include "app/ui/document/document_port.h"

namespace app::ui {

// Asked before a request changes the document; false when the handler has answered with a refusal.
using MayChange = std::function<bool(const httplib::Request&, httplib::Response&)>;

void InstallDocumentRoutes(httplib::Server& http, DocumentPort& documents, const MayChange& mayChange = {});

}  // namespace app::ui
