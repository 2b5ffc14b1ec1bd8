#pragma once
// The file formats svgfilter writes: a name for -f, the extension that names it in -o, and how it
// is made. A command's row lists the ones it writes (CommandRow::formats).
#include <string>
#include <string_view>

enum class FormatKind { kPng, kPdf, kPostScript, kEps, kSvg };

struct OutputFormat {
  const char* name;       // "pdf", as -f takes it
  const char* extension;  // ".pdf"
  FormatKind kind;
};

// The format of a -f name; null for none.
const OutputFormat* FindFormat(std::string_view name);
// The format an output's extension names (in any case); null for none, and for no extension.
const OutputFormat* FormatOfFileName(const std::string& fileName);
// The extension of `fileName`, lower case; empty for none.
std::string LowerExtension(const std::string& fileName);
