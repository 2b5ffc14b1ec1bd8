#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace svgtest {
// A fresh folder under the system's temporary folder, removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to `name` inside the folder and returns the full path.
  std::filesystem::path Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& path);
// The folder of real drawings shared beside the project: $SVG_CORPUS when set, else
// ../shared/corpus/drawings next to the source tree. Empty when there is none.
std::filesystem::path CorpusFolder();
// UTF-16 form of a UTF-8 path, for the kernels' wide file names.
std::u16string WidePath(const std::filesystem::path& path);
}  // namespace svgtest
