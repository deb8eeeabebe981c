#include "host/ocr/ocr_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace host {

std::string CheckOcrLanguageName(std::string_view language) {
  if (language.empty()) return "no OCR language given";
  bool atStart = true;
  for (char c : language) {
    if (c == '+') {
      if (atStart) break;
      atStart = true;
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      return "\"" + std::string(language) + "\" is not an OCR language name (letters, digits and _ joined by +)";
    }
    atStart = false;
  }
  if (atStart)
    return "\"" + std::string(language) + "\" is not an OCR language name (letters, digits and _ joined by +)";
  return {};
}

namespace {

// Where Tesseract looks for language data: TESSDATA_PREFIX when set, else where Debian puts it.
std::filesystem::path LanguageDataFolder() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix != nullptr && *prefix != '\0') return prefix;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

// The first language of "a+b+c" whose data file is missing; empty when all are there.
std::string MissingLanguage(const std::string& languages) {
  std::size_t start = 0;
  while (start <= languages.size()) {
    const std::size_t end = std::min(languages.find('+', start), languages.size());
    std::string one = languages.substr(start, end - start);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(LanguageDataFolder() / (one + ".traineddata"), ec)) return one;
    start = end + 1;
  }
  return {};
}

// The first language of "a+b+c" whose data holds no model of the recognizer that reads text (the
// script detection data "osd" has none): Tesseract would only say so on standard error, fall back
// to another engine and carry on. The data file begins with the count of its parts and their
// offsets, -1 for a part it does not hold; the model is part 17.
std::string LanguageWithoutModel(const std::string& languages) {
  constexpr std::int32_t kModelPart = 17;
  std::size_t start = 0;
  while (start <= languages.size()) {
    const std::size_t end = std::min(languages.find('+', start), languages.size());
    std::string one = languages.substr(start, end - start);
    std::ifstream in(LanguageDataFolder() / (one + ".traineddata"), std::ios::binary);
    std::int32_t parts = 0;
    std::int64_t offset = -1;
    in.read(reinterpret_cast<char*>(&parts), sizeof parts);
    if (in && parts > kModelPart && parts < 1000) {
      in.seekg(std::streamoff(sizeof parts + sizeof offset * kModelPart));
      in.read(reinterpret_cast<char*>(&offset), sizeof offset);
    }
    if (!in || offset < 0) return one;
    start = end + 1;
  }
  return {};
}

}  // namespace

std::vector<std::string> InstalledOcrLanguages() {
  std::vector<std::string> languages;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(LanguageDataFolder(), ec)) {
    const std::filesystem::path& path = entry.path();
    std::error_code kind;
    if (path.extension() != ".traineddata" || !entry.is_regular_file(kind)) continue;
    const std::string name = path.stem().string();
    // "osd" finds the orientation and script of a page; it reads no words.
    if (name == "osd" || name.find('+') != std::string::npos || !CheckOcrLanguageName(name).empty()) continue;
    languages.push_back(name);
  }
  std::sort(languages.begin(), languages.end());
  return languages;
}

OcrEngine::OcrEngine(const std::string& language) {
  if (const std::string problem = CheckOcrLanguageName(language); !problem.empty()) throw std::runtime_error(problem);
  // Asked first, since Tesseract would tell a missing file in four lines of its own on standard error.
  const std::string missing = MissingLanguage(language);
  if (missing.empty()) {
    if (const std::string modelless = LanguageWithoutModel(language); !modelless.empty()) {
      throw std::runtime_error("the OCR data \"" + modelless + "\" reads no text" +
                               (modelless == "osd" ? " (it finds how a page is turned)" : "") +
                               "; name a language such as eng");
    }
  }
  if (missing.empty()) recognizer_ = LoadOcrModule("recognise text").OpenRecognizer(language);
  if (!recognizer_) {
    throw std::runtime_error("no OCR language data for \"" + (missing.empty() ? language : missing) +
                             "\" is installed (Debian's tesseract-ocr-LANG packages hold it)");
  }
}

std::vector<OcrLine> OcrEngine::Recognize(const PageImage& page, const RecognitionCancel& cancelled) {
  const std::vector<BYTE> gray = page.Gray();
  const int dpi = page.layout.dpi > 0 ? static_cast<int>(std::lround(page.layout.dpi)) : 300;
  return recognizer_->Recognize(GrayPixels{gray, page.layout.width, page.layout.height, dpi}, cancelled);
}

}  // namespace host
