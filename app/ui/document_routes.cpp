/*
 * Turns HTTP requests for the session's pages and saved PDFs into calls on a DocumentPort and its
 * answers into replies. A POST first passes the mayChange gate, then has its JSON body and fields
 * checked where it takes them, and only then reaches the port; SendOutcome turns the refusal or
 * its absence into the reply. The two GET routes skip the gate because they only read. The
 * handlers keep a reference to the port, so it must outlive the server they are installed on.
 */
#include "app/ui/document_routes.h"

#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/checked_file.h"
#include "app/ui/http_replies.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

// A change that was made answers with the document's version that holds it.
void SendOutcome(httplib::Response& res, const std::optional<Refusal>& refusal, const DocumentPort& documents) {
  if (refusal) return SendError(res, refusal->status, refusal->reason);
  res.status = 202;
  // 202 suits a save, which goes on in its own thread after this answer. The version is asked for
  // after the port's call has returned, so it already counts the change.
  res.set_content(json{{"accepted", true}, {"version", documents.Version()}}.dump(), "application/json");
}

// A body that is a JSON object, else nothing (the handler has refused it).
std::optional<json> ObjectBody(const httplib::Request& req, httplib::Response& res) {
  // With exceptions off, malformed text gives a discarded value that is no object, so the one test
  // below refuses broken JSON, an empty body, arrays and bare numbers alike.
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object()) {
    SendError(res, 400, "the request must be a JSON object");
    return std::nullopt;
  }
  return body;
}

// A non-negative integer field of at most 2^53, as JavaScript numbers hold them exactly.
std::optional<std::uint64_t> CountField(const json& body, const char* name) {
  if (!body.contains(name)) return std::nullopt;
  const json& value = body.at(name);
  // The parser stores only integers without a minus sign as unsigned, so -1, 3.0 and "3" all fail
  // here. 9007199254740992 still passes and one more does not. The caller cannot tell a bad field
  // from an absent one.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > (std::uint64_t{1} << 53)) return std::nullopt;
  return value.get<std::uint64_t>();
}

}  // namespace

void InstallDocumentRoutes(httplib::Server& http, DocumentPort& documents, MayChange mayChange) {
  // Handlers run after this function has returned, so each takes its own copy of the gate. An
  // empty mayChange admits all changes. When it returns false the handlers leave at once and write
  // nothing, so mayChange must have filled in the reply itself.
  const auto changing = [mayChange](const httplib::Request& req, httplib::Response& res) {
    return !mayChange || mayChange(req, res);
  };

  // Fifteen digits at most keep std::stoull from overflowing, so it cannot throw on a path that
  // matched; a longer id does not match this route.
  http.Get(R"(/api/pages/([0-9]{1,15})/thumbnail\.png)",
           [&documents](const httplib::Request& req, httplib::Response& res) {
             auto png = documents.Thumbnail(std::stoull(req.matches[1].str()));
             if (!png) return SendError(res, 404, "that page is no longer in the document");
             res.set_content(std::move(*png), "image/png");
           });

  http.Post("/api/pages/remove", [&documents, changing](const httplib::Request& req, httplib::Response& res) {
    if (!changing(req, res)) return;
    const auto body = ObjectBody(req, res);
    if (!body) return;
    const auto page = CountField(*body, "page");
    if (!page) return SendError(res, 400, "\"page\" must be the id of a page");
    SendOutcome(res, documents.RemovePage(*page), documents);
  });

  http.Post("/api/pages/move", [&documents, changing](const httplib::Request& req, httplib::Response& res) {
    if (!changing(req, res)) return;
    const auto body = ObjectBody(req, res);
    if (!body) return;
    const auto page = CountField(*body, "page");
    const auto to = CountField(*body, "to");
    if (!page || !to) return SendError(res, 400, "\"page\" must be the id of a page and \"to\" its new place from 0");
    // Only the kind and size of the numbers are checked here; whether the page and the place exist
    // is for MovePage to judge.
    SendOutcome(res, documents.MovePage(*page, std::size_t(*to)), documents);
  });

  http.Post("/api/pages/clear", [&documents, changing](const httplib::Request& req, httplib::Response& res) {
    if (!changing(req, res)) return;
    const auto body = ObjectBody(req, res);
    if (!body) return;
    const auto version = CountField(*body, "version");
    if (!version) return SendError(res, 400, "\"version\" must be the version of the document as shown");
    // The client names the version it was showing, which lets ClearPages tell those pages from a
    // document that has gained one since.
    SendOutcome(res, documents.ClearPages(*version), documents);
  });

  http.Post("/api/pages/save", [&documents, changing](const httplib::Request& req, httplib::Response& res) {
    if (!changing(req, res)) return;
    const auto body = ObjectBody(req, res);
    if (!body) return;
    // Fields left out keep the defaults of SaveRequest, so {} is a complete request, while a field
    // of the wrong type is refused rather than ignored.
    SaveRequest request;
    if (body->contains("ocr")) {
      if (!body->at("ocr").is_boolean()) return SendError(res, 400, "\"ocr\" must be true or false");
      request.ocr = body->at("ocr").get<bool>();
    }
    if (body->contains("language")) {
      if (!body->at("language").is_string()) return SendError(res, 400, "\"language\" must be a language name");
      request.language = body->at("language").get<std::string>();
    }
    SendOutcome(res, documents.SaveDocument(request), documents);
  });

  http.Post("/api/pages/stop", [&documents, changing](const httplib::Request& req, httplib::Response& res) {
    if (!changing(req, res)) return;
    // Stopping needs no details, so the body is not read and may be empty.
    SendOutcome(res, documents.StopSaving(), documents);
  });

  // What this server saved, while it is still that file.
  http.Get(R"(/api/documents/([^/]+))", [&documents](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1].str();
    const auto path = documents.SavedDocument(name);
    if (!path) return SendError(res, 404, "no such document");
    // The name alone does not settle which file is served, since another may have taken it; the
    // device and inode are therefore compared too.
    ServeWrittenFile(
        *path, [&](dev_t device, ino_t inode) { return documents.IsSavedDocument(name, device, inode); },
        "application/pdf", res);
  });
}

}  // namespace app::ui
