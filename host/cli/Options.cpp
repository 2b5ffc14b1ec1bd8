/*
 * Turns the command line into an Options record, or into one message that says why it cannot be
 * used. ParseOptions finds the command's row first, then reads the arguments one by one through a
 * table of options, each with a function that reads its value. Checks that need several options at
 * once wait until all are read, in CheckTogether, so the order of options on the line does not
 * matter there. The functions at the end answer questions about the same table and work out the
 * output name.
 */
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "CommandTable.h"
#include "NumberText.h"
#include "OutputFormats.h"

namespace {

constexpr std::int32_t kMaxThreads = 256;

// Accepts a number only if it takes up the whole text and lies between lowest and highest, both
// included. On refusal *out is left as it was.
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
  // from_chars takes no sign for an unsigned type and reports a value that does not fit, so "-1"
  // and "4294967296" are both refused. Zero parses well and needs its own test.
  if (ec != std::errc() || at != end || v == 0) return false;
  *out = v;
  return true;
}

}  // namespace

// Takes plain decimals only: with the fixed format "1e3" stops at the e and is refused for the
// text left over. Part milliseconds are rounded up, so 2.5 gives 2500 and 0.0015 gives 2. The
// upper limit of 4294967 seconds is 4294967000 ms, which still fits in 32 bits.
bool ParseSeconds(const std::string& text, std::uint32_t* milliseconds) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
  // The comparisons are negated so that NaN, which from_chars can read, fails them and is refused.
  if (ec != std::errc() || at != end || !(seconds >= 0.001) || !(seconds <= 4294967.0))
    return false;
  *milliseconds = static_cast<std::uint32_t>(std::ceil(seconds * 1000));
  return true;
}

namespace {

// Each option's reading of its value (empty for a flag) into the options; false for a value the
// option does not take.
template <bool Options::*flag>
bool Set(const std::string&, Options* o) {
  // The member is a template argument, so each flag gets its own function with the signature
  // OptionRow::read needs, without a hand-written reader.
  o->*flag = true;
  return true;
}
template <std::string Options::*text>
bool Keep(const std::string& value, Options* o) {
  o->*text = value;
  return true;
}
template <std::int32_t Options::*side>
bool ReadSide(const std::string& value, Options* o) {
  // Uses ParseInt's default range of 1 to 65535, so a side above 0 in Options means that -w or -h
  // was given. CheckTogether relies on this.
  return ParseInt(value, &(o->*side));
}
template <std::uint32_t Options::*budget>
bool ReadBudget(const std::string& value, Options* o) {
  return ParseCount(value, &(o->*budget));
}
bool ReadThreads(const std::string& value, Options* o) {
  return ParseInt(value, &o->threads, 1, kMaxThreads);
}
bool ReadCompression(const std::string& value, Options* o) {
  std::int32_t level = 0;
  // Zero is a valid level here, so the lower limit is given and not left at ParseInt's default of
  // 1.
  if (!ParseInt(value, &level, 0, 9)) return false;
  o->pngCompression = level;
  return true;
}
bool ReadTimeout(const std::string& value, Options* o) {
  return ParseSeconds(value, &o->timeoutMilliseconds);
}
bool ReadBackground(const std::string& value, Options* o) {
  // The flag records that the option was used, whatever the colour, so that CheckTogether can
  // refuse it together with --strict. If the colour is refused, the whole parse fails and the flag
  // has no effect.
  o->backgroundGiven = true;
  return ParseCssColour(value, &o->background);
}
bool ReadAllWarnings(const std::string&, Options* o) {
  o->warnings = o->warningsAll = true;
  return true;
}
bool ReadDpi(const std::string& value, Options* o) { return ParseInt(value, &o->dpi, 1, 9600); }
bool ReadZoom(const std::string& value, Options* o) {
  const char* end = value.data() + value.size();
  // The number is read straight into the options and checked afterwards. NaN fails the test above
  // 0 and infinity the one up to 1000.
  const auto [at, ec] = std::from_chars(value.data(), end, o->zoom, std::chars_format::fixed);
  o->zoomGiven = true;
  return ec == std::errc() && at == end && o->zoom > 0 && o->zoom <= 1000;
}
// x0:y0:x1:y1 in user units, numbers read the same in every locale, x0 < x1 and y0 < y1.
bool ReadExportArea(const std::string& value, Options* o) {
  const char* at = value.data();
  const char* end = value.data() + value.size();
  // For "0:0:10:20" the first round reads 0 at once, and each later round must find a colon before
  // its number. A missing colon or number ends the reading with false.
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && (at == end || *at++ != ':')) return false;
    const auto [next, ec] = std::from_chars(at, end, o->exportArea[i], std::chars_format::general);
    // from_chars also reads "inf" and "nan", which are no use as corners, so they are refused
    // here.
    if (ec != std::errc() || !std::isfinite(o->exportArea[i])) return false;
    at = next;
  }
  o->exportAreaGiven = true;
  // Text after the fourth number is refused, and so is an area without width or height, since the
  // comparisons are strict.
  return at == end && o->exportArea[0] < o->exportArea[2] && o->exportArea[1] < o->exportArea[3];
}
bool ReadFormat(const std::string& value, Options* o) {
  // The name is kept even if it is unknown, but then the parse fails. After a successful parse
  // formatName is therefore empty or a name FindFormat knows, which ChooseFormat relies on.
  o->formatName = value;
  return FindFormat(value) != nullptr;
}
bool ReadImages(const std::string& value, Options* o) {
  o->images = value;
  return value == "embed" || value == "files";
}

// One option of the command line. Adding an option means adding a row here and, if not every
// command takes it, naming it in the rows of the commands that do.
struct OptionRow {
  const char* name;
  bool takesValue;
  // True for the options every command takes; the others only the commands whose row names them.
  bool everyCommand;
  // Gets the value, or an empty string for a flag, and returns false to refuse it.
  bool (*read)(const std::string& value, Options* o);
  // Null is allowed only where `read` cannot return false, because ReadOption copies this text
  // into a string on refusal.
  const char* badValue;  // the message for a value `read` refused
};

constexpr bool kFlag = false, kValue = true;
constexpr bool kEveryCommand = true, kSomeCommands = false;
static_assert(kMaxThreads == 256, "the message of --threads names the limit");

// Names are matched whole and values come as the next argument, so "--warnings=all" is a row of
// its own and "--dpi=96" is unknown. Note that -h is the height, not help.
constexpr OptionRow kOptionRows[] = {
    {"--help", kFlag, kEveryCommand, &Set<&Options::help>, nullptr},
    {"--json", kFlag, kSomeCommands, &Set<&Options::json>, nullptr},
    {"--fit", kFlag, kSomeCommands, &Set<&Options::fit>, nullptr},
    {"--strict", kFlag, kEveryCommand, &Set<&Options::strict>, nullptr},
    {"--warnings", kFlag, kEveryCommand, &Set<&Options::warnings>, nullptr},
    {"--warnings=all", kFlag, kEveryCommand, &ReadAllWarnings, nullptr},
    {"--verbose", kFlag, kEveryCommand, &Set<&Options::verbose>, nullptr},
    {"--quiet", kFlag, kEveryCommand, &Set<&Options::quiet>, nullptr},
    {"-o", kValue, kSomeCommands, &Keep<&Options::output>, nullptr},
    {"-w", kValue, kSomeCommands, &ReadSide<&Options::width>,
     "-w needs a whole number from 1 to 65535"},
    {"-h", kValue, kSomeCommands, &ReadSide<&Options::height>,
     "-h needs a whole number from 1 to 65535"},
    {"--module", kValue, kEveryCommand, &Keep<&Options::module>, nullptr},
    {"--image-root", kValue, kEveryCommand, &Keep<&Options::imageRoot>, nullptr},
    {"--background", kValue, kSomeCommands, &ReadBackground,
     "--background needs a CSS colour: a name, #rgb, #rrggbb, #rrggbbaa or rgb(r, g, b)"},
    {"--dpi", kValue, kSomeCommands, &ReadDpi, "--dpi needs a whole number from 1 to 9600"},
    {"--zoom", kValue, kSomeCommands, &ReadZoom,
     "--zoom needs a number above 0 and up to 1000, such as 2 or 0.5"},
    {"--export-id", kValue, kSomeCommands, &Keep<&Options::exportId>, nullptr},
    {"--export-area", kValue, kSomeCommands, &ReadExportArea,
     "--export-area needs x0:y0:x1:y1 in user units, with x0 < x1 and y0 < y1"},
    {"-f", kValue, kSomeCommands, &ReadFormat, "-f takes png, pdf, ps, eps or svg"},
    {"--images", kValue, kSomeCommands, &ReadImages, "--images takes embed or files"},
    {"--png-compression", kValue, kSomeCommands, &ReadCompression,
     "--png-compression needs a whole number from 0 to 9"},
    {"--threads", kValue, kSomeCommands, &ReadThreads,
     "--threads needs a whole number from 1 to 256"},
    {"--max-elements", kValue, kEveryCommand, &ReadBudget<&Options::maxElements>,
     "--max-elements needs a whole number from 1 to 4294967295"},
    {"--max-objects", kValue, kEveryCommand, &ReadBudget<&Options::maxObjects>,
     "--max-objects needs a whole number from 1 to 4294967295"},
    {"--timeout", kValue, kEveryCommand, &ReadTimeout, "--timeout needs seconds, such as 2.5"},
    {"--stylesheet", kValue, kEveryCommand, &Keep<&Options::styleSheet>, nullptr},
};

// Returns the address of the table row, or null. Admit compares these addresses to notice an
// option given twice.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptionRows)
    if (name == row.name) return &row;
  return nullptr;
}

// A command given an option it does not take is bad usage, and so is an option given twice.
bool Admit(const OptionRow& option, const Options& o, std::vector<const OptionRow*>* given,
           std::string* error) {
  // Needs o.row, which ParseOptions sets before it reads any option.
  if (!option.everyCommand && !o.row->Takes(option.name)) {
    *error = o.command + " does not take " + option.name;
    return false;
  }
  if (std::find(given->begin(), given->end(), &option) != given->end()) {
    *error = std::string(option.name) + " is given twice";
    return false;
  }
  given->push_back(&option);
  return true;
}

// Reads the option at args[*i] and its value (leaving *i at the value).
bool ReadOption(const OptionRow& option, const std::vector<std::string>& args, std::size_t* i,
                Options* o, std::string* error) {
  std::string value;
  if (option.takesValue) {
    // The next argument is taken as the value whatever it looks like, so "-o -" works, and "-o
    // --json" would name a file "--json".
    if (*i + 1 >= args.size()) {
      *error = std::string(option.name) + " needs a value";
      return false;
    }
    // Moves the caller's index to the value; the loop in ParseOptions then steps past it, so the
    // value is not read again as an input file.
    value = args[++*i];
  }
  if (option.read(value, o)) return true;
  *error = option.badValue;
  return false;
}

// One argument after the command: an option, or the input file.
bool ReadArgument(const std::vector<std::string>& args, std::size_t* i, Options* o,
                  std::vector<const OptionRow*>* given, std::string* error) {
  const std::string& a = args[*i];
  // Admit runs first, so a repeated option or one the command does not take is reported before its
  // value is looked at.
  if (const OptionRow* option = FindOption(a))
    return Admit(*option, *o, given, error) && ReadOption(*option, args, i, o, error);
  // A lone "-" is not an option and goes on to become the input, meaning standard input. A file
  // whose name starts with a dash can be given as "./-name".
  if (a.size() > 1 && a[0] == '-') {
    *error = "unknown option " + a;
    return false;
  }
  if (!o->input.empty()) {
    *error = "more than one input file";
    return false;
  }
  o->input = a;
  return true;
}

// The format the command writes: -f, else the one -o's extension names, else the command's
// first. An extension the command cannot write, or one that is not -f's, is bad usage (a name
// without an extension, such as /dev/stdout, is written as the format says).
bool ChooseFormat(Options* o, std::string* error) {
  // Called only for a row that lists formats. A format asked for by -f is checked against the
  // command here, since ReadFormat knows only whether the format exists.
  const CommandRow& row = *o->row;
  const OutputFormat* byName = o->formatName.empty() ? nullptr : FindFormat(o->formatName);
  if (byName && !row.Writes(*byName)) {
    *error = o->command + " does not write " + byName->name;
    return false;
  }
  // "-" is standard output and has no extension to judge by, so the format then comes from -f or
  // the command's default.
  const bool named = !o->output.empty() && o->output != "-";
  const std::string extension = named ? LowerExtension(o->output) : std::string();
  const OutputFormat* byExtension = named ? FormatOfFileName(o->output) : nullptr;
  // An extension no format has and one that this command does not write give the same message,
  // which lists what it does write.
  if (!extension.empty() && (!byExtension || !row.Writes(*byExtension))) {
    *error = o->command + " cannot write " + extension + " files (" + o->output + "); it writes " +
             row.formats;
    return false;
  }
  if (byName && byExtension && byName != byExtension) {
    *error = "-f " + o->formatName + " and -o " + o->output + " name different formats";
    return false;
  }
  // With -o out.pdf and no -f, the extension decides; with -f pdf and -o /dev/stdout, -f does;
  // with neither, the row's default is used.
  o->format = byName ? byName : byExtension ? byExtension : row.DefaultFormat();
  return true;
}

// What the options must give together, once all are read.
bool CheckTogether(Options* o, std::string* error) {
  // The first problem found is the one reported. The checks below assume that each value was
  // already accepted by its own reader.
  if (o->input.empty()) {
    *error = "no input file given";
    return false;
  }
  if (o->row->needsOutputName && o->output.empty()) {
    *error = o->command + " needs -o OUT" + o->row->extension;
    return false;
  }
  if (o->row->formats && !ChooseFormat(o, error)) return false;
  if (o->zoomGiven && (o->width > 0 || o->height > 0)) {
    *error = "--zoom scales the default size, and -w or -h gives the size";
    return false;
  }
  if (!o->exportId.empty() && o->exportAreaGiven) {
    *error = "--export-id and --export-area each choose what is drawn; give one";
    return false;
  }
  if (o->strict && o->backgroundGiven) {
    *error = "--background cannot go with --strict, whose pictures are opaque on white";
    return false;
  }
  if (o->strict && !o->styleSheet.empty()) {
    *error = "--stylesheet cannot go with --strict, which reads no style sheet rules of its own";
    return false;
  }
  if (o->output == "-" && o->images == "files") {
    *error = "--images files writes files beside OUT.svg and cannot go with -o -";
    return false;
  }
  // Standard input without -o goes to standard output, for a command that writes a file. (The
  // output is empty here; assigning the literal trips a false -Wrestrict of GCC 12 at -O3.)
  if (o->input == "-" && o->output.empty() && o->row->extension) o->output.push_back('-');
  o->source = o->input;
  return true;
}

}  // namespace

// Expects *o to hold its defaults, because the checks take an empty string or a 0 as "not given".
// On false the options may be partly filled and only *error is of use.
bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error) {
  if (args.empty()) {
    *error = "no command given";
    return false;
  }
  o->command = args[0];
  // Help without a command leaves `command` empty and `row` null, so later code has to look at
  // `help` before using the row.
  if (o->command == "--help" || o->command == "-?") {
    o->help = true;
    o->command.clear();
    return true;
  }
  o->row = FindCommand(o->command);
  if (!o->row) {
    *error = "unknown command " + o->command;
    return false;
  }
  // Remembers the rows already used, for this one parse, so that Admit can refuse a repeat.
  std::vector<const OptionRow*> given;
  for (std::size_t i = 1; i < args.size(); ++i)
    if (!ReadArgument(args, &i, o, &given, error)) return false;
  // With --help after a command, a missing input file or clashing options are not reported; an
  // unknown option still is.
  return o->help || CheckTogether(o, error);
}

bool IsKnownOption(std::string_view option) { return FindOption(option) != nullptr; }

// False for an unknown option as well as for a flag; IsKnownOption tells the two apart.
bool OptionTakesValue(const std::string& option) {
  const OptionRow* row = FindOption(option);
  return row && row->takesValue;
}

bool TakenByEveryCommand(std::string_view option) {
  const OptionRow* row = FindOption(option);
  return row && row->everyCommand;
}

std::vector<std::string_view> OptionNames() {
  std::vector<std::string_view> names;
  // The views point at string literals in the table, so they stay valid after the call, and the
  // names come in table order.
  for (const OptionRow& row : kOptionRows) names.push_back(row.name);
  return names;
}

// Null when no command was found or the command has no extension of its own and no format was
// chosen. The chosen format goes before the command's row.
const char* OutputExtension(const Options& o) {
  if (!o.row) return nullptr;
  return o.format ? o.format->extension : o.row->extension;
}

// Empty for a command without an output extension, even if -o was given. Otherwise -o is used as
// it stands, including "-".
std::string OutputFile(const Options& o) {
  const char* extension = OutputExtension(o);
  if (!extension) return {};
  if (!o.output.empty()) return o.output;
  std::filesystem::path p(o.input);
  // Only the last extension is exchanged: with ".png", the input "a.b.svg" gives "a.b.png" in the
  // same folder.
  p.replace_extension(extension);
  return p.string();
}
