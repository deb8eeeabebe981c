/*
 * Installs the HTTP routes that show, edit, reorder, clear, save and download the pages of a
 * document. Each handler checks the form of its request, calls one operation of the DocumentPort
 * and turns the result into a reply. The POST handlers also ask the MayChange gate before they
 * call the port, and end in SendOutcome, which answers with a refusal or with the document's
 * version. The handlers hold the port by reference, so it must outlive the server they are
 * installed on.
 */
#include "app/ui/routes/document_routes.h"

#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/server/checked_file.h"
#include "app/ui/server/http_replies.h"
#include "host/documents/metadata_text.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

// A change that was made answers with the document's version that holds it.
void SendOutcome(httplib::Response& res, const std::optional<Refusal>& refusal, const DocumentPort& documents) {
  // The version is read only after the port has accepted the change; a refusal is sent without
  // one.
  if (refusal) return SendError(res, *refusal);
  res.status = 202;
  res.set_content(json{{"accepted", true}, {"version", documents.Version()}}.dump(), "application/json");
}

// A body that is a JSON object, else nothing (the handler has refused it).
std::optional<json> ObjectBody(const httplib::Request& req, httplib::Response& res) {
  json body = json::parse(req.body, nullptr, false);
  // A failed parse gives a discarded value, which is not an object either, so this one test covers
  // both malformed text and JSON of another type.
  if (!body.is_object()) {
    SendError(res, 400, "the request must be a JSON object");
    return std::nullopt;
  }
  return body;
}

// A non-negative integer field of at most 2^53, as JavaScript numbers hold them exactly.
std::optional<std::uint64_t> CountField(const json& body, const char* name) {
  // An absent field and an unfit one give the same empty result, so callers have a single message
  // for both. Negative numbers and fractions are unfit; 2^53 itself still passes.
  if (!body.contains(name)) return std::nullopt;
  const json& value = body.at(name);
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > (std::uint64_t{1} << 53)) return std::nullopt;
  return value.get<std::uint64_t>();
}

void InstallPageImages(httplib::Server& http, DocumentPort& documents) {
  // The limit of 15 digits keeps std::stoull from throwing: the largest match, 999999999999999, is
  // far below 2^64. A longer number does not match the route at all.
  http.Get(R"(/api/pages/([0-9]{1,15})/thumbnail\.png)",
           [&documents](const httplib::Request& req, httplib::Response& res) {
             auto png = documents.Thumbnail(std::stoull(req.matches[1].str()));
             if (!png) return SendError(res, 404, "that page is no longer in the document");
             res.set_content(std::move(*png), "image/png");
           });

  http.Get(R"(/api/pages/([0-9]{1,15})/view\.png)", [&documents](const httplib::Request& req, httplib::Response& res) {
    auto png = documents.View(std::stoull(req.matches[1].str()));
    if (!png) return SendError(res, 404, "that page is no longer in the document");
    res.set_content(std::move(*png), "image/png");
  });
}

void InstallPageChanges(httplib::Server& http, DocumentPort& documents, const MayChange& changing) {
  // The gate is captured by value because the caller's copy is a local that is gone by the time a
  // request arrives.
  http.Post("/api/pages/edit", [&documents, changing](const httplib::Request& req, httplib::Response& res) {
    const auto body = ObjectBody(req, res);
    if (!body) return;
    const auto page = CountField(*body, "page");
    if (!page) return SendError(res, 400, "\"page\" must be the id of a page");
    static const std::pair<const char*, PageEdit::Kind> kActions[] = {
        {"rotate-left", PageEdit::Kind::kRotateLeft},
        {"rotate-right", PageEdit::Kind::kRotateRight},
        {"straighten", PageEdit::Kind::kStraighten},
        {"crop", PageEdit::Kind::kCrop},
        {"undo", PageEdit::Kind::kUndo},
    };
    // An absent action becomes null here, so it fails the is_string test below and gets the same
    // reply as an unknown name.
    const json action = body->value("action", json());
    PageEdit edit;
    bool known = false;
    for (const auto& [name, kind] : kActions) {
      if (action.is_string() && action.get<std::string>() == name) {
        edit.kind = kind;
        known = true;
      }
    }
    if (!known) return SendError(res, 400, "\"action\" must be rotate-left, rotate-right, straighten, crop or undo");
    if (edit.kind == PageEdit::Kind::kCrop) {
      // A missing rect becomes null, and the is_object tests keep CountField from looking up
      // fields in something that is not an object. All such cases end in the one 400 below.
      const json rect = body->value("rect", json());
      const auto left = rect.is_object() ? CountField(rect, "left") : std::nullopt;
      const auto top = rect.is_object() ? CountField(rect, "top") : std::nullopt;
      const auto width = rect.is_object() ? CountField(rect, "width") : std::nullopt;
      const auto height = rect.is_object() ? CountField(rect, "height") : std::nullopt;
      // The bound of 1048576 also makes the casts to int below lossless, and even left plus width
      // stays within an int. Left and top may be 0, width and height may not.
      constexpr std::uint64_t kMost = 1u << 20;  // larger than any page
      if (!left || !top || !width || !height || *left > kMost || *top > kMost || *width > kMost || *height > kMost ||
          *width == 0 || *height == 0) {
        return SendError(res, 400, "\"rect\" must give left, top, width and height in the page's pixels");
      }
      edit.box = {int(*left), int(*top), int(*width), int(*height)};
    }
    // Here the gate is asked after the body has been checked, so a malformed edit gets its 400
    // without asking. When the gate says no it has already written the reply, so nothing may be
    // added to it.
    if (!changing(req, res)) return;
    SendOutcome(res, documents.EditPage(*page, edit), documents);
  });

  http.Post("/api/pages/remove", [&documents, changing](const httplib::Request& req, httplib::Response& res) {
    // The gate comes before the body here, so a caller who may not change the document gets that
    // refusal even when the body is malformed.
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
    // The new place is checked here only for its form; whether MovePage accepts it shows in the
    // refusal it returns.
    SendOutcome(res, documents.MovePage(*page, std::size_t(*to)), documents);
  });

  http.Post("/api/pages/clear", [&documents, changing](const httplib::Request& req, httplib::Response& res) {
    if (!changing(req, res)) return;
    const auto body = ObjectBody(req, res);
    if (!body) return;
    // The version is required rather than defaulted, so the caller must say which state of the
    // document it wants cleared.
    const auto version = CountField(*body, "version");
    if (!version) return SendError(res, 400, "\"version\" must be the version of the document as shown");
    SendOutcome(res, documents.ClearPages(*version), documents);
  });
}

// Saving the document as a PDF, and the files saved.
void InstallSaving(httplib::Server& http, DocumentPort& documents, const MayChange& changing) {
  http.Post("/api/pages/save", [&documents, changing](const httplib::Request& req, httplib::Response& res) {
    if (!changing(req, res)) return;
    const auto body = ObjectBody(req, res);
    if (!body) return;
    // Each field is optional and keeps the default of SaveRequest when absent, so the body {} is a
    // valid request. A field of the wrong type is refused rather than ignored.
    SaveRequest request;
    if (body->contains("ocr")) {
      if (!body->at("ocr").is_boolean()) return SendError(res, 400, "\"ocr\" must be true or false");
      request.ocr = body->at("ocr").get<bool>();
    }
    if (body->contains("language")) {
      if (!body->at("language").is_string()) return SendError(res, 400, "\"language\" must be a language name");
      request.language = body->at("language").get<std::string>();
    }
    if (body->contains("title")) {
      if (!body->at("title").is_string()) return SendError(res, 400, "\"title\" must be a text");
      request.title = body->at("title").get<std::string>();
      // An empty answer means the title is acceptable; otherwise the text completes the sentence
      // that starts with "the title".
      if (const std::string why = host::WhyNotMetadataText(request.title); !why.empty()) {
        return SendError(res, 400, "the title " + why);
      }
    }
    SendOutcome(res, documents.SaveDocument(request), documents);
  });

  // The body is not read, so this request needs no JSON.
  http.Post("/api/pages/stop", [&documents, changing](const httplib::Request& req, httplib::Response& res) {
    if (!changing(req, res)) return;
    SendOutcome(res, documents.StopSaving(), documents);
  });

  // What this server saved, while it is still that file.
  http.Get(R"(/api/documents/([^/]+))", [&documents](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1].str();
    // The name serves as a key for the port, which supplies the path; no path is put together from
    // the request.
    const auto path = documents.SavedDocument(name);
    if (!path) return SendError(res, 404, "no such document");
    // Device and inode identify the file itself, so the check can tell when another file has taken
    // over the same path.
    ServeWrittenFile(
        *path, [&](dev_t device, ino_t inode) { return documents.IsSavedDocument(name, device, inode); },
        "application/pdf", res);
  });
}

}  // namespace

void InstallDocumentRoutes(httplib::Server& http, DocumentPort& documents, const MayChange& mayChange) {
  // Calling an empty std::function throws, so this wrapper lets an absent gate mean yes, and the
  // handlers can call it without a test. It keeps its own copy of `mayChange`, because they run
  // after this function has returned.
  const MayChange changing = [mayChange](const httplib::Request& req, httplib::Response& res) {
    return !mayChange || mayChange(req, res);
  };
  InstallPageImages(http, documents);
  InstallPageChanges(http, documents, changing);
  InstallSaving(http, documents, changing);
}

}  // namespace app::ui
