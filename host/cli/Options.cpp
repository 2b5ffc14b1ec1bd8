#include "Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "NumberText.h"

namespace {

constexpr std::int32_t kMaxThreads = 256;

// The commands that take each option: a command given an option it does not take is bad usage,
// and so is an option given twice.
enum CommandBit : unsigned { kRender = 1, kInfo = 2, kDump = 4, kConvert = 8, kAll = 15 };
struct OptionEntry {
  const char* name;
  bool takesValue;
  unsigned commands;
};
constexpr OptionEntry kOptionTable[] = {
    {"--help", false, kAll},           {"--json", false, kInfo | kDump},
    {"--fit", false, kRender | kInfo}, {"--strict", false, kAll},
    {"--warnings", false, kAll},       {"-o", true, kRender | kConvert},
    {"-w", true, kRender | kInfo},     {"-h", true, kRender | kInfo},
    {"--module", true, kAll},          {"--image-root", true, kAll},
    {"--images", true, kConvert},      {"--png-compression", true, kRender},
    {"--threads", true, kRender},      {"--max-elements", true, kAll},
    {"--max-objects", true, kAll},     {"--timeout", true, kAll},
};

const OptionEntry* FindOption(const std::string& name) {
  for (const OptionEntry& entry : kOptionTable)
    if (name == entry.name) return &entry;
  return nullptr;
}

unsigned CommandBitOf(const std::string& command) {
  if (command == "render") return kRender;
  if (command == "info") return kInfo;
  if (command == "dump") return kDump;
  if (command == "convert") return kConvert;
  return 0;
}

bool ParseInt(const std::string& text, std::int32_t* out, long lowest = 1, long highest = 65535) {
  if (text.empty()) return false;
  const char* end = nullptr;
  const long v = numtext::ReadLong(text.data(), text.data() + text.size(), &end);
  if (end != text.data() + text.size() || v < lowest || v > highest) return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

// A count from 1 to 4294967295.
bool ParseCount(const std::string& text, std::uint32_t* out) {
  std::uint32_t v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || at != end || v == 0) return false;
  *out = v;
  return true;
}

// Seconds with an optional fraction ("2.5"), read the same in every locale; at least a
// millisecond and at most what 32 bits of milliseconds hold.
bool ParseSeconds(const std::string& text, std::uint32_t* milliseconds) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
  if (ec != std::errc() || at != end || !(seconds >= 0.001) || !(seconds <= 4294967.0))
    return false;
  *milliseconds = static_cast<std::uint32_t>(std::ceil(seconds * 1000));
  return true;
}

// The options of a load's budgets; false when `a` is none of them. On a bad value *error says
// why.
bool ParseBudgetOption(const std::vector<std::string>& args, std::size_t* i, Options* o,
                       std::string* error) {
  const std::string& a = args[*i];
  if (a != "--max-elements" && a != "--max-objects" && a != "--timeout") return false;
  if (*i + 1 >= args.size()) {
    *error = a + " needs a value";
    return true;
  }
  const std::string& v = args[++*i];
  if (a == "--timeout") {
    if (!ParseSeconds(v, &o->timeoutMilliseconds)) *error = "--timeout needs seconds, such as 2.5";
  } else if (!ParseCount(v, a == "--max-elements" ? &o->maxElements : &o->maxObjects)) {
    *error = a + " needs a whole number from 1 to 4294967295";
  }
  return true;
}

}  // namespace

// False with a message for bad usage.
bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error) {
  if (args.empty()) {
    *error = "no command given";
    return false;
  }
  o->command = args[0];
  if (o->command == "--help" || o->command == "-?") {
    o->help = true;
    o->command.clear();
    return true;
  }
  if (o->command != "render" && o->command != "info" && o->command != "dump" &&
      o->command != "convert") {
    *error = "unknown command " + o->command;
    return false;
  }
  std::vector<const OptionEntry*> given;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (const OptionEntry* entry = FindOption(a)) {
      if (!(entry->commands & CommandBitOf(o->command))) {
        *error = o->command + " does not take " + a;
        return false;
      }
      if (std::find(given.begin(), given.end(), entry) != given.end()) {
        *error = a + " is given twice";
        return false;
      }
      given.push_back(entry);
    }
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help") {
      o->help = true;
    } else if (a == "--json") {
      o->json = true;
    } else if (a == "--fit") {
      o->fit = true;
    } else if (a == "--strict") {
      o->strict = true;
    } else if (a == "--warnings") {
      o->warnings = true;
    } else if (ParseBudgetOption(args, &i, o, error)) {
      if (!error->empty()) return false;
    } else if (a == "-o") {
      if (!value(&o->output)) return false;
    } else if (a == "-w" || a == "-h") {
      if (!value(&v)) return false;
      if (!ParseInt(v, a == "-w" ? &o->width : &o->height)) {
        *error = a + " needs a whole number from 1 to 65535";
        return false;
      }
    } else if (a == "--threads") {
      if (!value(&v)) return false;
      if (!ParseInt(v, &o->threads, 1, kMaxThreads)) {
        *error = "--threads needs a whole number from 1 to " + std::to_string(kMaxThreads);
        return false;
      }
    } else if (a == "--png-compression") {
      std::int32_t level = 0;
      if (!value(&v)) return false;
      if (!ParseInt(v, &level, 0, 9)) {
        *error = "--png-compression needs a whole number from 0 to 9";
        return false;
      }
      o->pngCompression = level;
    } else if (a == "--module") {
      if (!value(&o->module)) return false;
    } else if (a == "--image-root") {
      if (!value(&o->imageRoot)) return false;
    } else if (a == "--images") {
      if (!value(&o->images)) return false;
      if (o->images != "embed" && o->images != "files") {
        *error = "--images takes embed or files";
        return false;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      *error = "unknown option " + a;
      return false;
    } else if (o->input.empty()) {
      o->input = a;
    } else {
      *error = "more than one input file";
      return false;
    }
  }
  if (o->help) return true;
  if (o->input.empty()) {
    *error = "no input file given";
    return false;
  }
  if (o->command == "convert" && o->output.empty()) {
    *error = "convert needs -o OUT.svg";
    return false;
  }
  if (o->output == "-" && o->images == "files") {
    *error = "--images files writes files beside OUT.svg and cannot go with -o -";
    return false;
  }
  // Standard input drawn without -o goes to standard output.
  if (o->input == "-" && o->output.empty() && o->command == "render") o->output = "-";
  o->source = o->input;
  return true;
}

bool OptionTakesValue(const std::string& option) {
  const OptionEntry* entry = FindOption(option);
  return entry && entry->takesValue;
}
