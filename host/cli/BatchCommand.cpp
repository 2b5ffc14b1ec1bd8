#include "BatchCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

#include "Batch.h"
#include "CommandTable.h"
#include "Commands.h"
#include "Cores.h"
#include "Dump.h"
#include "NumberText.h"
#include "Options.h"
#include "OutputFormats.h"
#include "ResultCodes.h"

namespace {
namespace fs = std::filesystem;

// The options of a batch, taken out of the command line before each file's own run.
struct BatchOptions {
  std::string command;
  const CommandRow* row = nullptr;
  std::vector<std::string> inputs;
  std::vector<std::string> perFile;  // every other option, with its value, as given
  bool recursive = false;
  bool skipExisting = false;
  bool json = false;
  std::string outDir;
  std::string output;  // -o, which a batch does not take
  int jobs = 0;        // 0: the number of cores
  int shardK = 1, shardN = 1;
  bool any = false;                 // a batch option was given
  const char* extension = nullptr;  // of the outputs: -f's format's, else the command's
};

// The options of the batch itself, each once; giving one makes the run a batch.
struct BatchOptionRow {
  const char* name;
  bool takesValue;
  bool writesFiles;  // taken only by the commands that write a file
  bool (*read)(const std::string& value, BatchOptions* b);
  const char* badValue;  // the message for a value `read` refused
};

bool SetRecursive(const std::string&, BatchOptions* b) {
  b->recursive = true;
  return true;
}
bool SetSkipExisting(const std::string&, BatchOptions* b) {
  b->skipExisting = true;
  return true;
}
bool KeepOutDir(const std::string& v, BatchOptions* b) {
  b->outDir = v;
  return true;
}
bool ReadJobs(const std::string& v, BatchOptions* b) {
  const char* end = nullptr;
  const long n = numtext::ReadLong(v.data(), v.data() + v.size(), &end);
  if (v.empty() || end != v.data() + v.size() || n < 1 || n > 1024) return false;
  b->jobs = static_cast<int>(n);
  return true;
}
bool ReadShard(const std::string& v, BatchOptions* b) {
  return batch::ParseShard(v, &b->shardK, &b->shardN);
}

const BatchOptionRow kBatchOptionRows[] = {
    {"-r", false, false, &SetRecursive, nullptr},
    {"--out-dir", true, true, &KeepOutDir, nullptr},
    {"-j", true, false, &ReadJobs, "-j needs a whole number from 1 to 1024"},
    {"--skip-existing", false, true, &SetSkipExisting, nullptr},
    {"--shard", true, false, &ReadShard, "--shard needs K/N with 1 <= K <= N"},
};

const BatchOptionRow* FindBatchOption(std::string_view name) {
  for (const BatchOptionRow& row : kBatchOptionRows)
    if (name == row.name) return &row;
  return nullptr;
}

// The value after args[*i] into *into (leaving *i at it); false with a message when there is none.
bool TakeValue(const std::vector<std::string>& args, std::size_t* i, std::string* into,
               std::string* error) {
  if (*i + 1 >= args.size()) {
    *error = args[*i] + " needs a value";
    return false;
  }
  *into = args[++*i];
  return true;
}

bool ReadBatchOption(const BatchOptionRow& option, const std::vector<std::string>& args,
                     std::size_t* i, BatchOptions* b, std::vector<const BatchOptionRow*>* seen,
                     std::string* error) {
  if (std::find(seen->begin(), seen->end(), &option) != seen->end()) {
    *error = std::string(option.name) + " is given twice";
    return false;
  }
  seen->push_back(&option);
  b->any = true;
  std::string value;
  if (option.takesValue && !TakeValue(args, i, &value, error)) return false;
  if (option.read(value, b)) return true;
  *error = option.badValue;
  return false;
}

bool IsSvgName(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  return ext == ".svg" || ext == ".svgz";
}

// A word after an option that names no file and no drawing is a value given to an option that
// takes none (`--fit white`), or a mistyped option's value: bad usage rather than one more input
// that fails. A missing name of a drawing (a shell pattern that matched nothing) stays an input,
// counted as failed.
bool IsStrayWord(const std::string& word) {
  std::error_code ec;
  return word != "-" && !IsSvgName(word) && !fs::exists(word, ec);
}

// One argument after the command: a batch option, -o, an option (with its value) each file's run
// gets, or an input. An option neither table knows is bad usage here, before it could take the
// next word's place or leave it to be read as an input.
bool SplitArgument(const std::vector<std::string>& args, std::size_t* i, BatchOptions* b,
                   std::vector<const BatchOptionRow*>* seen, bool* afterOption,
                   std::string* error) {
  const std::string& a = args[*i];
  const bool isOption = a.size() > 1 && a[0] == '-';
  if (!isOption && *afterOption && IsStrayWord(a)) {
    *error = a + " is no option's value and names no file";
    return false;
  }
  *afterOption = *afterOption || isOption;
  if (const BatchOptionRow* option = FindBatchOption(a))
    return ReadBatchOption(*option, args, i, b, seen, error);
  if (a == "-o") return TakeValue(args, i, &b->output, error);
  if (!isOption) {
    b->inputs.push_back(a);
    return true;
  }
  if (!IsKnownOption(a)) {
    *error = "unknown option " + a;
    return false;
  }
  b->perFile.push_back(a);
  if (a == "--json") b->json = true;
  if (OptionTakesValue(a) && *i + 1 < args.size()) b->perFile.push_back(args[++*i]);
  return true;
}

// False with a message for bad usage.
bool SplitArguments(const std::vector<std::string>& args, BatchOptions* b, std::string* error) {
  b->command = args[0];
  b->row = FindCommand(b->command);
  std::vector<const BatchOptionRow*> seen;
  bool afterOption = false;
  for (std::size_t i = 1; i < args.size(); ++i)
    if (!SplitArgument(args, &i, b, &seen, &afterOption, error)) return false;
  if (!b->any && b->inputs.size() > 1) b->any = true;
  if (b->any && !b->output.empty()) {
    *error = "-o names one output; with many files, --out-dir names their folder";
    return false;
  }
  b->extension = b->row->extension;
  const auto format = std::find(b->perFile.begin(), b->perFile.end(), "-f");
  if (format != b->perFile.end() && format + 1 != b->perFile.end())
    if (const OutputFormat* f = FindFormat(*(format + 1))) b->extension = f->extension;
  if (!b->row->extension && (!b->outDir.empty() || b->skipExisting)) {
    *error = b->command + " prints its answers and takes neither --out-dir nor --skip-existing";
    return false;
  }
  return true;
}

// The options every file's run gets, read once before any work, so that a value the command
// refuses is bad usage of the batch rather than a failure of each file.
bool CheckPerFileOptions(const BatchOptions& b, std::string* error) {
  std::vector<std::string> args{b.command, "IN.svg"};
  args.insert(args.end(), b.perFile.begin(), b.perFile.end());
  if (b.row->extension) args.insert(args.end(), {"-o", "OUT"});  // as RunFile adds
  Options o;
  return ParseOptions(args, &o, error);
}

bool AnyFolder(const std::vector<std::string>& inputs) {
  for (const std::string& name : inputs) {
    std::error_code ec;
    if (fs::is_directory(name, ec)) return true;
  }
  return false;
}

// A JSON answer of one file, naming the file as its first member.
std::string NameJsonLines(const std::string& text, const std::string& file) {
  std::string named;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // {"result": 1} of a.svg becomes {"file": "a.svg", "result": 1}. An empty object, two
    // characters long, gets no comma, and lines that do not start with a brace pass unchanged.
    if (!line.empty() && line[0] == '{')
      line = "{\"file\": " + JsonString(file) + (line.size() > 2 ? ", " : "") + line.substr(1);
    named += line + "\n";
  }
  return named;
}

// A name that gives no file: its message, and under --json an answer of its own, so that every
// input named has one.
void PrintMissingInput(const BatchOptions& b, const std::string& name, const std::string& error,
                       std::ostream& out, std::ostream& err) {
  if (b.json)
    out << "{\"file\": " << JsonString(name) << ", \"result\": 0, \"error\": " << JsonString(error)
        << "}\n";
  err << "svgfilter: " << error << "\n";
}

// The files the names give, sorted, each once whichever names found it. A name that gives nothing
// is reported and counted as failed.
std::vector<batch::Input> CollectInputs(const BatchOptions& b, batch::Summary* summary,
                                        std::ostream& out, std::ostream& err) {
  std::vector<batch::Input> inputs;
  for (const std::string& name : b.inputs) {
    std::vector<batch::Input> found;
    std::string error;
    if (!batch::ExpandInputs({name}, b.recursive, &found, &error)) {
      PrintMissingInput(b, name, error, out, err);
      ++summary->failed;
      continue;
    }
    inputs.insert(inputs.end(), found.begin(), found.end());
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const batch::Input& x, const batch::Input& y) { return x.path < y.path; });
  inputs.erase(
      std::unique(inputs.begin(), inputs.end(),
                  [](const batch::Input& x, const batch::Input& y) { return x.path == y.path; }),
      inputs.end());
  return inputs;
}

// Two inputs whose outputs would be one file (a/x.svg and b/x.svg into one --out-dir, x.svg and
// x.svgz in one folder) would lose one of them: refused before any work, with both named. The
// whole list is looked at, before --shard slices it, so that every shard refuses alike.
bool OutputsCollide(const BatchOptions& b, const std::vector<batch::Input>& inputs,
                    std::ostream& err) {
  if (!b.extension) return false;
  std::map<fs::path, const batch::Input*> writers;
  for (const batch::Input& in : inputs) {
    const fs::path output = batch::OutputPath(in, b.outDir, b.extension).lexically_normal();
    const auto [it, isNew] = writers.emplace(output, &in);
    if (isNew) continue;
    err << "svgfilter: " << it->second->path.string() << " and " << in.path.string()
        << " would both be written to " << output.string()
        << ": nothing was done; give them outputs of their own (another --out-dir)\n";
    return true;
  }
  return false;
}

// The files to run and the output of each (empty for a command that prints); --skip-existing
// leaves out those whose output is up to date.
struct Work {
  std::vector<batch::Input> inputs;
  std::vector<fs::path> outputs;
};

Work PlanWork(const BatchOptions& b, const std::vector<batch::Input>& inputs,
              batch::Summary* summary) {
  const char* extension = b.extension;
  Work work;
  for (const batch::Input& in : inputs) {
    const fs::path output = extension ? batch::OutputPath(in, b.outDir, extension) : fs::path();
    if (b.skipExisting && batch::IsUpToDate(in.path, output)) {
      ++summary->skipped;
      continue;
    }
    work.inputs.push_back(in);
    work.outputs.push_back(output);
  }
  return work;
}

// The files being drawn at once share the cores: each draws on its share of them, unless the
// command line asked for a thread count itself. Empty when no --threads is to be added.
std::string ThreadsPerFile(const BatchOptions& b, int jobs) {
  const bool threadsGiven =
      std::find(b.perFile.begin(), b.perFile.end(), "--threads") != b.perFile.end();
  if (!b.row->Takes("--threads") || threadsGiven) return {};
  const int cores = UsableCores();
  return std::to_string(std::max(1, cores / std::max(1, jobs)));
}

// How long a file may take in a batch before its worker is stopped, when no --timeout is given:
// long enough for a heavy drawing at a large size, short enough that one file that never ends
// cannot hold a batch for good.
constexpr std::chrono::minutes kDefaultFileTime{10};
// What a file gets beyond its time before its worker is stopped: the filter's own --timeout ends
// a load cleanly when it can, and this leaves it the time to.
constexpr std::chrono::seconds kFileGrace{2};

// --timeout, when each file's run is given one, else the default.
batch::WorkerLimits LimitsOfAFile(const BatchOptions& b) {
  batch::WorkerLimits limits{kDefaultFileTime, kFileGrace};
  const auto timeout = std::find(b.perFile.begin(), b.perFile.end(), "--timeout");
  std::uint32_t ms = 0;
  if (timeout != b.perFile.end() && timeout + 1 != b.perFile.end() &&
      ParseSeconds(*(timeout + 1), &ms))
    limits.perFile = std::chrono::milliseconds(ms);
  return limits;
}

// One file's run, in its worker: the command on the file with the batch's per-file options.
batch::Outcome RunFile(const BatchOptions& b, const batch::Input& input, const fs::path& output,
                       const std::string& threads) {
  std::vector<std::string> args{b.command, input.path.string()};
  args.insert(args.end(), b.perFile.begin(), b.perFile.end());
  if (!threads.empty()) args.insert(args.end(), {"--threads", threads});
  if (!output.empty()) {
    std::error_code ec;
    fs::create_directories(output.parent_path(), ec);
    args.push_back("-o");
    args.push_back(output.string());
  }
  std::ostringstream fileOut, fileErr;
  std::int32_t result = 0;
  batch::Outcome o;
  o.status = RunSvgFilter(args, fileOut, fileErr, &result);
  o.result = result;
  o.out = fileOut.str();
  o.err = fileErr.str();
  return o;
}

// What one file printed, under its name (in its JSON answer under --json).
void PrintOutcome(const BatchOptions& b, const std::string& file, const batch::Outcome& o,
                  std::ostream& out, std::ostream& err) {
  if (b.json && !o.lost.empty())
    out << "{\"file\": " << JsonString(file)
        << ", \"result\": 0, \"failed\": " << JsonString(o.lost) << "}\n";
  else if (b.json)
    out << NameJsonLines(o.out, file);
  else if (!o.out.empty())
    out << "==> " << file << " <==\n" << o.out;
  out.flush();
  if (!o.lost.empty())
    err << "svgfilter: " << file << ": " << o.lost << "\n";
  else
    err << o.err;
}

// The workers' own runs never draw a progress line: the batch draws one of files done.
int RunBatch(const BatchOptions& b, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  batch::Summary summary;
  const std::vector<batch::Input> all = CollectInputs(b, &summary, out, err);
  if (OutputsCollide(b, all, err)) return 2;
  const Work work = PlanWork(b, batch::Shard(all, b.shardK, b.shardN), &summary);
  const int jobs = b.jobs > 0 ? b.jobs : UsableCores();
  const std::string threads = ThreadsPerFile(b, jobs);
  const bool quiet = std::find(b.perFile.begin(), b.perFile.end(), "--quiet") != b.perFile.end();
  const bool terminal = errIsTerminal && !quiet;
  const auto start = std::chrono::steady_clock::now();
  std::size_t finished = 0;
  const int stopSignal = batch::RunInWorkers(
      work.inputs.size(), jobs,
      [&](std::size_t i) { return RunFile(b, work.inputs[i], work.outputs[i], threads); },
      [&](std::size_t i, const batch::Outcome& o) {
        if (terminal) err << "\r\033[K";
        PrintOutcome(b, work.inputs[i].path.string(), o, out, err);
        summary.Add(o);
        ++finished;
        if (!o.lost.empty()) summary.lost.emplace_back(work.inputs[i].path.string(), o.lost);
      },
      [&](std::size_t count) {
        if (!terminal) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        err << "\r\033[K" << batch::ProgressText(count, work.inputs.size(), seconds) << std::flush;
      },
      LimitsOfAFile(b));
  if (terminal) err << "\r\033[K";
  if (stopSignal) {
    err << "svgfilter: stopped by signal " << stopSignal << " (" << strsignal(stopSignal)
        << ") after " << finished << " of " << work.inputs.size() << " files\n";
  }
  err << "svgfilter: " << summary.Describe(b.row->doneWord) << "\n";
  if (stopSignal) return 128 + stopSignal;
  return summary.AllSucceeded() ? 0 : 1;
}

}  // namespace

std::vector<std::string_view> BatchOptionNames(const CommandRow& row) {
  std::vector<std::string_view> names;
  for (const BatchOptionRow& option : kBatchOptionRows)
    if (row.extension || !option.writesFiles) names.push_back(option.name);
  return names;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal) {
  if (args.empty() || !FindCommand(args[0])) return RunSvgFilter(args, out, err);
  BatchOptions b;
  std::string error;
  if (!SplitArguments(args, &b, &error)) {
    err << "svgfilter: " << error << "\n" << CommandUsage(b.command);
    return 2;
  }
  if (!b.any && !AnyFolder(b.inputs)) {
    // One file: the command itself, after a clear word for a name that names nothing.
    if (b.inputs.size() == 1 && b.inputs[0] != "-") {
      std::error_code ec;
      if (!fs::exists(b.inputs[0], ec)) {
        const std::error_code why =
            ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory);
        PrintMissingInput(b, b.inputs[0], "no such file: " + b.inputs[0] + ": " + why.message(),
                          out, err);
        return 1;
      }
    }
    return RunSvgFilter(args, out, err, nullptr, errIsTerminal);
  }
  if (b.inputs.empty()) {
    err << "svgfilter: no input file given\n" << CommandUsage(b.command);
    return 2;
  }
  if (!CheckPerFileOptions(b, &error)) {
    err << "svgfilter: " << error << "\n" << CommandUsage(b.command);
    return 2;
  }
  if (!b.output.empty()) {
    // A folder gives many files, which one -o cannot hold (any other batch said so above).
    err << "svgfilter: -o names one output, and " << b.inputs[0]
        << " is a folder of many files; --out-dir names their folder\n"
        << CommandUsage(b.command);
    return 2;
  }
  if (b.row->needsOutputName && b.outDir.empty()) {
    err << "svgfilter: " << b.command << " of many files needs --out-dir DIR\n"
        << CommandUsage(b.command);
    return 2;
  }
  return RunBatch(b, out, err, errIsTerminal);
}
