/*
 * Looks up the output formats in one constant table, by exact name or by a file name's extension,
 * and returns pointers into that table, which stay valid for the whole run and are not the
 * caller's to free.
 */
#include "OutputFormats.h"

#include <filesystem>

namespace {

constexpr OutputFormat kFormats[] = {
    {"png", ".png", FormatKind::kPng},      {"pdf", ".pdf", FormatKind::kPdf},
    {"ps", ".ps", FormatKind::kPostScript}, {"eps", ".eps", FormatKind::kEps},
    {"svg", ".svg", FormatKind::kSvg},
};

}  // namespace

const OutputFormat* FindFormat(std::string_view name) {
  for (const OutputFormat& format : kFormats)
    if (name == format.name) return &format;
  return nullptr;
}

std::string LowerExtension(const std::string& fileName) {
  std::string extension = std::filesystem::path(fileName).extension().string();
  // Only ASCII letters change, whatever the locale: "out.PNG" gives ".png".
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

const OutputFormat* FormatOfFileName(const std::string& fileName) {
  const std::string extension = LowerExtension(fileName);
  for (const OutputFormat& format : kFormats)
    if (extension == format.extension) return &format;
  return nullptr;
}
