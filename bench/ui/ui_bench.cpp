// The page's scan against the command line's, same page, same format, same run: `dozscan ui` is
// started on loopback as a user starts it and driven through its HTTP interface as the page drives
// it (the settings dialog opened, Grayscale and 300 dpi chosen, Scan clicked), and `dozscan scan`
// scans the same full page to PNG as its own program beside it, round by round.
// The machine is shared, so each round times the two back to back and the ratio reported is the
// median of the rounds' own ratios (page ÷ command line: 1 is as fast as the command line).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_programs.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using bench::Median;
using bench::Spawn;
using bench::Wait;

constexpr std::chrono::seconds kPatience{60};
constexpr std::int16_t kIdOk = 1;  // the settings dialog's Scan button
constexpr std::int16_t kModeCombo = 902;
constexpr std::int16_t kResolutionField = 802;
constexpr std::int16_t kResolutionBar = 803;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Dozscan() { return bench::Program("DOZSCAN_PROGRAM", DOZSCAN_PROGRAM); }

// A folder of its own, with the settings folder in it, so neither program reads the user's.
class WorkDirectory {
 public:
  WorkDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dozscan-ui-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
    std::filesystem::create_directories(path_ / "config");
    std::filesystem::create_directories(path_ / "scans");
    ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
  }
  ~WorkDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// `dozscan ui` on 127.0.0.1 with its token, stopped as a user stops it (SIGTERM) at the end.
class PageServer {
 public:
  explicit PageServer(const std::filesystem::path& outputDir) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    pid_ = Spawn({Dozscan(), "ui", "--output-dir", outputDir.string()}, out[1]);
    ::close(out[1]);
    if (pid_ < 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start " + Dozscan());
    }
    reader_ = out[0];
    const auto [port, token] = AddressLine();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    client_->set_default_headers({{"X-Dozscan-Token", token}});
    client_->set_read_timeout(std::chrono::seconds(10));
  }
  ~PageServer() {
    ::kill(pid_, SIGTERM);
    Wait(pid_);
    ::close(reader_);
  }

  // The state as last published; the server answers with nothing until it first published one.
  json State() {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
      const auto answer = client_->Get("/api/snapshot");
      if (!answer || answer->status != 200) throw std::runtime_error("no snapshot");
      if (!answer->body.empty()) return json::parse(answer->body);
      if (Clock::now() > deadline) throw std::runtime_error("nothing published");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void Post(const std::string& path, const json& body) {
    const auto answer = client_->Post(path, body.dump(), "application/json");
    if (!answer || answer->status != 202) {
      throw std::runtime_error(path + " " + body.dump() + " refused: " + (answer ? answer->body : "no answer"));
    }
  }

  // Polls the published state until `done` holds; the state that made it hold.
  json Until(const std::function<bool(const json&)>& done, const std::string& what) {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
      json state = State();
      if (done(state)) return state;
      if (Clock::now() > deadline) throw std::runtime_error("timed out waiting for " + what);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  // The port and the token of the address it prints.
  std::pair<int, std::string> AddressLine() {
    static const std::regex pattern(R"(^http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})$)");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string pending;
    while (Clock::now() < deadline) {
      pollfd fd{reader_, POLLIN, 0};
      if (::poll(&fd, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(reader_, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, std::size_t(n));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        const std::string line = pending.substr(0, end);
        std::smatch match;
        if (std::regex_match(line, match, pattern)) return {std::stoi(match[1]), match[2]};
      }
    }
    throw std::runtime_error("dozscan ui printed no address");
  }

  pid_t pid_ = -1;
  int reader_ = -1;
  std::unique_ptr<httplib::Client> client_;
};

const json* Control(const json& state, int id) {
  const json& windows = state.at("windows");
  if (!windows.contains("windows")) return nullptr;
  for (const json& w : windows.at("windows")) {
    if (w.value("id", 0) == id && w.value("kind", "") != "dialog") return &w;
  }
  return nullptr;
}

bool SettingsShown(const json& s) {
  return !s.at("page").is_null() && s.at("output").at("depth").is_number() && !s.value("busy", false) &&
         s.at("windows").value("modal", 0u) == s.at("page").value("dialog", 1u);
}

// The settings dialog open on the page with Grayscale and 300 dpi chosen, as a person chooses them.
void PrepareGrayScan(PageServer& ui) {
  ui.Post("/api/open", {{"dialog", "settings"}});
  json state = ui.Until(SettingsShown, "the settings dialog");
  const json* mode = Control(state, kModeCombo);
  if (mode == nullptr) throw std::runtime_error("no mode list");
  const auto items = mode->value("items", std::vector<std::string>{});
  const auto gray = std::find(items.begin(), items.end(), "Grayscale");
  if (gray == items.end()) throw std::runtime_error("no Grayscale mode");
  ui.Post("/api/action", {{"action", "pick"}, {"id", kModeCombo}, {"index", gray - items.begin()}});
  ui.Until([](const json& s) { return s.at("output").at("depth") == 8; }, "gray chosen");
  ui.Post("/api/action", {{"action", "type"}, {"id", kResolutionField}, {"text", "300"}});
  ui.Post("/api/action", {{"action", "focus"}, {"id", kModeCombo}});
  ui.Until(
      [](const json& s) {
        const json* bar = Control(s, kResolutionBar);
        return bar != nullptr && bar->contains("scroll") && bar->at("scroll").value("position", 0) == 300;
      },
      "300 dpi chosen");
}

// Width and height from a PNG's header, read by hand so that neither program's code checks itself.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const auto word = [&](int at) {
    return std::uint32_t(header[at]) << 24 | std::uint32_t(header[at + 1]) << 16 | std::uint32_t(header[at + 2]) << 8 |
           header[at + 3];
  };
  return {word(16), word(20)};
}

void BM_PageScanAgainstCommandLine(benchmark::State& state) {
  const WorkDirectory work;
  const std::filesystem::path scans = work.path() / "scans";
  const std::filesystem::path cliFile = work.path() / "cli.png";
  std::vector<double> onDisk, listed, commandLine, ratios, published;
  try {
    PageServer ui(scans);
    ui.Until([](const json& s) { return s.at("device").value("probed", false); }, "the scanner probed");
    for (auto _ : state) {
      PrepareGrayScan(ui);
      const json before = ui.State();
      const std::string name = before.at("output").value("next", "");
      const std::filesystem::path file = scans / name;
      const auto start = Clock::now();
      ui.Post("/api/action", {{"action", "click"}, {"id", kIdOk}});
      while (!std::filesystem::exists(file)) {
        if (Clock::now() - start > kPatience) throw std::runtime_error("no file " + file.string());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      const auto written = Clock::now();
      const json after =
          ui.Until([&](const json& s) { return s.value("lastFile", json()) == name && !s.value("busy", true); },
                   "the page to list " + name);
      const auto shown = Clock::now();
      ui.Until([](const json& s) { return s.at("windows").value("windows", json::array()).empty(); },
               "the dialog closed");

      std::filesystem::remove(cliFile);
      const auto cliStart = Clock::now();
      const int status =
          Wait(Spawn({Dozscan(), "scan", "--mode", "gray", "--resolution", "300", "-o", cliFile.string()}, -1));
      const auto cliEnd = Clock::now();
      if (status != 0) throw std::runtime_error("dozscan scan ended with " + std::to_string(status));
      if (PngSize(file) != PngSize(cliFile)) throw std::runtime_error("the two scans differ in size");

      onDisk.push_back(Milliseconds(written - start));
      listed.push_back(Milliseconds(shown - start));
      commandLine.push_back(Milliseconds(cliEnd - cliStart));
      ratios.push_back(onDisk.back() / commandLine.back());
      published.push_back(after.value("version", 0.0) - before.value("version", 0.0));
      state.SetIterationTime(std::chrono::duration<double>(written - start).count());
      std::filesystem::remove(file);
    }
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  state.counters["page_to_disk_ms"] = Median(onDisk);
  state.counters["page_listed_ms"] = Median(listed);
  state.counters["command_line_ms"] = Median(commandLine);
  state.counters["ratio"] = Median(ratios);
  // States the page was sent from the click to the listing: progress is published at most every
  // 50 ms, so a scan of about 60 ms sends a handful, not one per band.
  state.counters["states_sent"] = Median(published);
  state.SetLabel("300 dpi gray page to PNG, page ÷ command line");
}

}  // namespace

BENCHMARK(BM_PageScanAgainstCommandLine)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
