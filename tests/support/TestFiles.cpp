/*
 * Gives tests temporary folders, whole-file reads, the corpus location and UTF-16 paths. A TempDir
 * owns its folder, so paths returned by Write are valid only while that object lives.
 */
#include "TestFiles.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>

#include "Utf.h"

namespace svgtest {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("svgtest-" + std::to_string(rd()));
    // False means the name is already taken, so another number is tried; other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a failed removal without throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(std::string_view name, std::string_view bytes) const {
  auto p = path_ / std::string(name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  // A file that does not open reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::filesystem::path CorpusFolder() {
  // An empty variable counts as unset; any other value is returned without checking that the
  // folder exists.
  if (const char* env = std::getenv("SVG_CORPUS"); env && *env) return env;
  std::filesystem::path beside =
      std::filesystem::path(SVG_SOURCE_DIR).parent_path() / "shared" / "corpus" / "drawings";
  std::error_code ec;
  return std::filesystem::is_directory(beside, ec) ? beside : std::filesystem::path();
}

std::u16string WidePath(const std::filesystem::path& path) {
  const auto u8 = path.u8string();
  return utf::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
}

}  // namespace svgtest
