// The document's routes of the page server over real HTTP: the same access checks and headers as
// every route, requests that name pages by id and are checked before anything changes, and a
// download of only what this server saved while it is still that file.
#include "app/ui/routes/document_routes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <utility>

#include "app/ui/document/document_port.h"
#include "app/ui/document/session_document.h"
#include "app/ui/server/ui_server.h"
#include "tests/app/ui/fake_ui_port.h"
#include "tests/fakes/document_tools.h"
#include "tests/fakes/file_contents.h"
#include "tests/fakes/temp_dir.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

// The height is fixed at 10 and the width varies, so a test can tell pages apart, and a turned
// page from an upright one, by their size. Every byte of the rows is set to the one shade.
std::shared_ptr<const host::PageImage> GrayPage(int width, BYTE shade) {
  host::PageImage page = host::BlankPage(host::ImageLayout{width, 10, 8, 100});
  std::fill(page.rows.begin(), page.rows.end(), shade);
  return std::make_shared<const host::PageImage>(std::move(page));
}

// The documents as the server sees them; a test can swap a file in at a saved name right after the
// name was looked up: what a second process could do between the look-up and the open.
class SwapAfterLookup final : public DocumentPort {
 public:
  // Holds only a reference, so the wrapped document must outlive this object.
  explicit SwapAfterLookup(DocumentPort& inner) : inner_(inner) {}
  // Runs once, after the next look-up that finds the name.
  void SwapAfterNextLookup(std::function<void()> swap) { swap_ = std::move(swap); }
  std::optional<Refusal> RemovePage(PageId page) override { return inner_.RemovePage(page); }
  std::optional<Refusal> MovePage(PageId page, std::size_t to) override { return inner_.MovePage(page, to); }
  std::optional<Refusal> ClearPages(std::uint64_t version) override { return inner_.ClearPages(version); }
  std::optional<Refusal> SaveDocument(const SaveRequest& request) override { return inner_.SaveDocument(request); }
  std::optional<Refusal> StopSaving() override { return inner_.StopSaving(); }
  std::uint64_t Version() const override { return inner_.Version(); }
  std::optional<Refusal> EditPage(PageId page, const PageEdit& edit) override { return inner_.EditPage(page, edit); }
  std::optional<std::string> Thumbnail(PageId page) override { return inner_.Thumbnail(page); }
  std::optional<std::string> View(PageId page) override { return inner_.View(page); }
  std::optional<std::filesystem::path> SavedDocument(std::string_view name) override {
    auto path = inner_.SavedDocument(name);
    // The exchange empties swap_ before the call, so the hook runs a single time. A look-up that
    // finds nothing leaves it armed. The path returned is the one found before the swap, so the
    // caller goes on to open a name whose file has just changed.
    if (path && swap_) std::exchange(swap_, nullptr)();
    return path;
  }
  // Passed on without a hook: this is the question by device and inode that lets the server notice
  // that the opened file is not the saved one.
  bool IsSavedDocument(std::string_view name, dev_t device, ino_t inode) override {
    return inner_.IsSavedDocument(name, device, inode);
  }

 private:
  DocumentPort& inner_;
  std::function<void()> swap_;
};

// Runs a real server on loopback with a real SessionDocument behind it; only the windows are
// faked. Requests travel through client_, while the tests read document_ directly to see what
// really changed.
class DocumentRoutesTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port. The client is built from server_.port() before
  // Start is called, so the port must already be known once the server is constructed.
  DocumentRoutesTest() : server_(Started(port_, lookups_), 0) {
    server_.Start();
    client_.set_read_timeout(std::chrono::seconds(10));
    // Gives three pages with ids 1, 2 and 3, widths 20, 30 and 40, and shades 0, 100 and 200.
    for (int i = 0; i < 3; ++i) document_.Append(GrayPage(20 + 10 * i, BYTE(100 * i)), "scan");
  }
  // Closes the feed before stopping the server, and does both while the members they rely on still
  // exist.
  ~DocumentRoutesTest() override {
    port_.CloseFeed();
    server_.Stop();
  }

  // The server installs the document's routes only if the port has a document when it is made.
  // Doing this inside the initializer of server_ puts SetDocuments ahead of the constructor; in
  // the fixture's body it would come too late.
  static FakeUiPort& Started(FakeUiPort& port, DocumentPort& document) {
    port.SetDocuments(&document);
    return port;
  }

  httplib::Headers Authorized() const { return {{"X-Dozscan-Token", server_.guard().token()}}; }
  httplib::Result Post(const std::string& path, const std::string& body) {
    return client_.Post(path.c_str(), Authorized(), body, "application/json");
  }
  std::vector<PageId> Order() const {
    std::vector<PageId> ids;
    // The state is kept in a local because at() returns a reference into it; looping over a
    // temporary's pages would read freed memory.
    const json state = document_.State();
    for (const json& page : state.at("pages")) ids.push_back(page.at("id").get<PageId>());
    return ids;
  }
  // Waits for a save to finish by polling until "saving" is null, for at most 2000 rounds of 5 ms,
  // about 10 seconds. It returns a value, so it can use EXPECT but not ASSERT; with nothing saved
  // it hands back an empty object, and the caller's check of the name then fails instead of an
  // index going out of range.
  json SavedOnce() {
    for (int i = 0; i < 2000 && !document_.State().at("saving").is_null(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const json saved = document_.State().at("saved");
    EXPECT_EQ(saved.size(), 1u) << document_.State().dump();
    return saved.empty() ? json::object() : saved[0];
  }

  // The order of these members matters: each is built from those above it and destroyed before
  // them. The folder therefore outlasts the document, and the document outlasts the wrapper and
  // the server.
  fakes::TempDir dir_;
  SessionDocument document_{dir_.Path(), [] {}};
  SwapAfterLookup lookups_{document_};
  FakeUiPort port_{json{{"windows", json::object()}}};
  UiServer server_;
  httplib::Client client_{"127.0.0.1", server_.port()};
};

TEST_F(DocumentRoutesTest, EveryRouteOfTheDocumentIsGuardedLikeTheRest) {
  const std::string token = "?token=" + server_.guard().token();
  for (const char* path : {"/api/pages/1/thumbnail.png", "/api/pages/1/view.png", "/api/documents/document-0001.pdf"}) {
    SCOPED_TRACE(path);
    // No token at all.
    EXPECT_EQ(client_.Get(path)->status, 403);
    // The token is right here, so only the foreign Host can be the cause of the refusal.
    EXPECT_EQ(client_.Get((std::string(path) + token).c_str(), {{"Host", "evil.example"}})->status, 403);
  }
  for (const char* path : {"/api/pages/remove", "/api/pages/move", "/api/pages/clear", "/api/pages/save",
                           "/api/pages/stop", "/api/pages/edit"}) {
    SCOPED_TRACE(path);
    // One body with the fields that remove, move and clear need, including the current version. If
    // the guard let such a request through, the page would really go, and the check of the order
    // below would show it.
    const std::string body = R"({"page":1,"to":0,"version":)" + std::to_string(document_.Version()) + "}";
    EXPECT_EQ(client_.Post(path, body, "application/json")->status, 403);
    // The token is right again; the foreign Origin alone must be enough to refuse.
    auto crossSite =
        client_.Post(path, {{"X-Dozscan-Token", server_.guard().token()}, {"Origin", "http://evil.example"}}, body,
                     "application/json");
    EXPECT_EQ(crossSite->status, 403);
  }
  EXPECT_EQ(Order(), (std::vector<PageId>{1, 2, 3})) << "a refused request changed the document";
  // Null means that the refused save did not start one.
  EXPECT_TRUE(document_.State().at("saving").is_null());

  auto thumbnail = client_.Get("/api/pages/2/thumbnail.png", Authorized());
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->status, 200);
  EXPECT_EQ(thumbnail->get_header_value("Content-Type"), "image/png");
  // A PNG file starts with one non-text byte followed by the letters "PNG", hence the offset of 1.
  EXPECT_EQ(thumbnail->body.substr(1, 3), "PNG");
  EXPECT_EQ(thumbnail->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_NE(thumbnail->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
  // An id that no page has and an id that is no number get the same answer.
  EXPECT_EQ(client_.Get("/api/pages/9/thumbnail.png", Authorized())->status, 404);
  EXPECT_EQ(client_.Get("/api/pages/x/thumbnail.png", Authorized())->status, 404);
}

TEST_F(DocumentRoutesTest, ChangesNamePagesByIdAndMalformedOnesChangeNothing) {
  struct Case {
    const char* path;
    const char* body;
    int status;
  };
  // The status tells three refusals apart: 400 for a body that is wrong in itself, 404 for a page
  // that does not exist, 409 for a sound request that does not fit the present state, such as an
  // old version, a stop with no save running or an undo with no edit. With three pages the valid
  // positions are 0 to 2, so "to":3 is the first one too many. The rows share one document, so
  // none may change it.
  const Case cases[] = {
      {"/api/pages/remove", "not json", 400},
      {"/api/pages/remove", "[1]", 400},
      {"/api/pages/remove", "{}", 400},
      {"/api/pages/remove", R"({"page":-1})", 400},
      {"/api/pages/remove", R"({"page":1.5})", 400},
      {"/api/pages/remove", R"({"page":"1"})", 400},
      {"/api/pages/remove", R"({"page":1152921504606846976})", 400},
      {"/api/pages/remove", R"({"page":7})", 404},
      {"/api/pages/move", R"({"page":1})", 400},
      {"/api/pages/move", R"({"page":1,"to":3})", 400},
      {"/api/pages/move", R"({"page":1,"to":-1})", 400},
      {"/api/pages/clear", R"({"version":"1"})", 400},
      {"/api/pages/clear", R"({"version":1})", 409},
      {"/api/pages/save", R"({"ocr":"yes"})", 400},
      {"/api/pages/save", R"({"ocr":true,"language":7})", 400},
      {"/api/pages/save", R"({"ocr":true,"language":"../eng"})", 400},
      {"/api/pages/save", R"({"title":7})", 400},
      {"/api/pages/save", R"({"title":"two\nlines"})", 400},
      {"/api/pages/stop", "{}", 409},
      {"/api/pages/edit", R"({"page":1})", 400},
      {"/api/pages/edit", R"({"page":1,"action":"rotate"})", 400},
      {"/api/pages/edit", R"({"page":1,"action":"crop"})", 400},
      {"/api/pages/edit", R"({"page":1,"action":"crop","rect":{"left":0,"top":0,"width":0,"height":5}})", 400},
      {"/api/pages/edit", R"({"page":1,"action":"crop","rect":{"left":-1,"top":0,"width":3,"height":5}})", 400},
      {"/api/pages/edit", R"({"page":1,"action":"undo"})", 409},
      {"/api/pages/edit", R"({"page":7,"action":"rotate-left"})", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    auto response = Post(c.path, c.body);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status) << response->body;
    // With exceptions switched off, a body that is not JSON parses to a discarded value, for which
    // contains gives false: the case fails with its body printed instead of throwing.
    EXPECT_TRUE(json::parse(response->body, nullptr, false).contains("error")) << response->body;
  }
  EXPECT_EQ(Order(), (std::vector<PageId>{1, 2, 3}));

  auto turned = Post("/api/pages/edit", R"({"page":2,"action":"rotate-right"})");
  ASSERT_EQ(turned->status, 202) << turned->body;
  // Page 2 is 30 wide and 10 high, so a quarter turn makes its height 30. Undo brings the width of
  // 30 back.
  EXPECT_EQ(document_.State().at("pages")[1].at("height"), 30);
  ASSERT_EQ(Post("/api/pages/edit", R"({"page":2,"action":"undo"})")->status, 202);
  EXPECT_EQ(document_.State().at("pages")[1].at("width"), 30);

  // Moving page 3 to the front gives 3, 1, 2; removing page 1 then leaves 3, 2. The ids stay with
  // their pages, whatever their position.
  auto moved = Post("/api/pages/move", R"({"page":3,"to":0})");
  ASSERT_EQ(moved->status, 202);
  EXPECT_EQ(json::parse(moved->body).at("version"), document_.Version()) << "the version that holds the change";
  ASSERT_EQ(Post("/api/pages/remove", R"({"page":1})")->status, 202);
  EXPECT_EQ(Order(), (std::vector<PageId>{3, 2}));
  // Clear must name the version it was decided on, so the version is read afresh after the move
  // and the removal; an older one would be answered with 409.
  ASSERT_EQ(Post("/api/pages/clear", json{{"version", document_.Version()}}.dump())->status, 202);
  EXPECT_TRUE(Order().empty());
}

TEST_F(DocumentRoutesTest, DownloadsOnlyTheDocumentSavedWhileItIsStillThatFile) {
  ASSERT_EQ(Post("/api/pages/save", R"({"ocr":false,"title":"Minutes of March"})")->status, 202);
  // The 202 only says that the save was accepted, so the file may be looked at only after this
  // wait.
  const json saved = SavedOnce();
  ASSERT_EQ(saved.value("name", ""), "document-0001.pdf");
  const std::filesystem::path file = dir_.Path() / "document-0001.pdf";
  EXPECT_EQ(fakes::PdfInfoField(file.string(), "Title"), "Minutes of March");

  auto download = client_.Get("/api/documents/document-0001.pdf", Authorized());
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(download->get_header_value("Content-Disposition"), "attachment; filename=\"document-0001.pdf\"");
  EXPECT_EQ(download->body, fakes::FileContents(file));
  EXPECT_EQ(download->body.substr(0, 5), "%PDF-");

  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before it is requested or renamed.
  std::ofstream(dir_.File("mine.pdf")) << "%PDF- the user's own";
  for (const char* path :
       {"/api/documents/mine.pdf", "/api/documents/..%2Fdocument-0001.pdf", "/api/documents/document-0002.pdf"}) {
    SCOPED_TRACE(path);
    // A file in the same folder that the server did not save, an encoded "../" in front of a saved
    // name, and a name never saved all look the same to the client.
    EXPECT_EQ(client_.Get(path, Authorized())->status, 404);
  }
  // The same name, another file: not ours to hand out.
  std::filesystem::rename(dir_.File("mine.pdf"), file);
  // The rename replaced the saved file, so the name and folder are as before but the inode is
  // another.
  EXPECT_EQ(client_.Get("/api/documents/document-0001.pdf", Authorized())->status, 404);
  std::filesystem::remove(file);
  // A link under the saved name must not lead the download to a file outside the folder.
  std::filesystem::create_symlink("/etc/hostname", file);
  EXPECT_EQ(client_.Get("/api/documents/document-0001.pdf", Authorized())->status, 404);
}

TEST_F(DocumentRoutesTest, AFileSwappedInAfterTheLookUpIsNotServed) {
  ASSERT_EQ(Post("/api/pages/save", R"({"ocr":false})")->status, 202);
  ASSERT_EQ(SavedOnce().value("name", ""), "document-0001.pdf");
  const std::filesystem::path file = dir_.Path() / "document-0001.pdf";
  std::ofstream(dir_.File("mine.pdf")) << "%PDF- the user's own";
  // The hook fires while the Get below is waiting for its answer, so the locals it captures by
  // reference are still alive. It has to be armed after the save and before the download.
  lookups_.SwapAfterNextLookup([&] { std::filesystem::rename(dir_.File("mine.pdf"), file); });
  auto download = client_.Get("/api/documents/document-0001.pdf", Authorized());
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 404);
  // The status alone would not show a body that had leaked with it, so the body is searched for
  // the other file's text.
  EXPECT_EQ(download->body.find("the user's own"), std::string::npos) << download->body;
}

}  // namespace
}  // namespace app::ui
