#include "BatchCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>

#include "Batch.h"
#include "CommandTable.h"
#include "Commands.h"
#include "Dump.h"
#include "NumberText.h"
#include "Options.h"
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
  bool any = false;  // a batch option was given
};

// False with a message for bad usage.
bool SplitArguments(const std::vector<std::string>& args, BatchOptions* b, std::string* error) {
  b->command = args[0];
  b->row = FindCommand(b->command);
  std::vector<std::string> seen;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    const bool batchOption =
        a == "-r" || a == "--out-dir" || a == "-j" || a == "--skip-existing" || a == "--shard";
    if (batchOption) {
      for (const std::string& s : seen)
        if (s == a) {
          *error = a + " is given twice";
          return false;
        }
      seen.push_back(a);
      b->any = true;
    }
    std::string v;
    if (a == "-r") {
      b->recursive = true;
    } else if (a == "--skip-existing") {
      b->skipExisting = true;
    } else if (a == "--out-dir") {
      if (!value(&b->outDir)) return false;
    } else if (a == "-j") {
      if (!value(&v)) return false;
      const char* end = nullptr;
      const long n = numtext::ReadLong(v.data(), v.data() + v.size(), &end);
      if (v.empty() || end != v.data() + v.size() || n < 1 || n > 1024) {
        *error = "-j needs a whole number from 1 to 1024";
        return false;
      }
      b->jobs = static_cast<int>(n);
    } else if (a == "--shard") {
      if (!value(&v)) return false;
      if (!batch::ParseShard(v, &b->shardK, &b->shardN)) {
        *error = "--shard needs K/N with 1 <= K <= N";
        return false;
      }
    } else if (a == "-o") {
      if (!value(&b->output)) return false;
    } else if (a.size() > 1 && a[0] == '-') {
      b->perFile.push_back(a);
      if (a == "--json") b->json = true;
      if (OptionTakesValue(a) && i + 1 < args.size()) b->perFile.push_back(args[++i]);
    } else {
      b->inputs.push_back(a);
    }
  }
  if (!b->any && b->inputs.size() > 1) b->any = true;
  if (b->any && !b->output.empty()) {
    *error = "-o names one output; with many files, --out-dir names their folder";
    return false;
  }
  if (!b->row->extension && (!b->outDir.empty() || b->skipExisting)) {
    *error = b->command + " prints its answers and takes neither --out-dir nor --skip-existing";
    return false;
  }
  return true;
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
    if (!line.empty() && line[0] == '{')
      line = "{\"file\": " + JsonString(file) + (line.size() > 2 ? ", " : "") + line.substr(1);
    named += line + "\n";
  }
  return named;
}

int RunBatch(const BatchOptions& b, std::ostream& out, std::ostream& err) {
  batch::Summary summary;
  std::vector<batch::Input> inputs;
  for (const std::string& name : b.inputs) {
    std::vector<batch::Input> found;
    std::string error;
    if (!batch::ExpandInputs({name}, b.recursive, &found, &error)) {
      err << "svgfilter: " << error << "\n";
      ++summary.failed;
      continue;
    }
    inputs.insert(inputs.end(), found.begin(), found.end());
  }
  // One sorted list, each file once, whichever names found it.
  std::sort(inputs.begin(), inputs.end(),
            [](const batch::Input& x, const batch::Input& y) { return x.path < y.path; });
  inputs.erase(
      std::unique(inputs.begin(), inputs.end(),
                  [](const batch::Input& x, const batch::Input& y) { return x.path == y.path; }),
      inputs.end());
  inputs = batch::Shard(inputs, b.shardK, b.shardN);

  const char* extension = b.row->extension;
  std::vector<batch::Input> work;
  std::vector<fs::path> outputs;
  for (const batch::Input& in : inputs) {
    const fs::path output = extension ? batch::OutputPath(in, b.outDir, extension) : fs::path();
    if (b.skipExisting && batch::IsUpToDate(in.path, output)) {
      ++summary.skipped;
      continue;
    }
    work.push_back(in);
    outputs.push_back(output);
  }

  const int jobs =
      b.jobs > 0 ? b.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // The files being drawn at once share the cores: each draws on its share of them, unless the
  // command line asked for a thread count itself.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const bool threadsGiven =
      std::find(b.perFile.begin(), b.perFile.end(), "--threads") != b.perFile.end();
  const std::string threadsPerFile = std::to_string(std::max(1, cores / std::max(1, jobs)));
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  const auto start = std::chrono::steady_clock::now();
  batch::RunInWorkers(
      work.size(), jobs,
      [&](std::size_t i) {
        std::vector<std::string> args{b.command, work[i].path.string()};
        args.insert(args.end(), b.perFile.begin(), b.perFile.end());
        if (b.row->Takes("--threads") && !threadsGiven)
          args.insert(args.end(), {"--threads", threadsPerFile});
        if (extension) {
          std::error_code ec;
          fs::create_directories(outputs[i].parent_path(), ec);
          args.push_back("-o");
          args.push_back(outputs[i].string());
        }
        std::ostringstream fileOut, fileErr;
        std::int32_t result = 0;
        batch::Outcome o;
        o.status = RunSvgFilter(args, fileOut, fileErr, &result);
        o.result = result;
        o.out = fileOut.str();
        o.err = fileErr.str();
        return o;
      },
      [&](std::size_t i, const batch::Outcome& o) {
        if (terminal) err << "\r\033[K";
        if (b.json)
          out << NameJsonLines(o.out, work[i].path.string());
        else if (!o.out.empty())
          out << "==> " << work[i].path.string() << " <==\n" << o.out;
        out.flush();
        err << o.err;
        summary.Add(o);
      },
      [&](std::size_t finished) {
        if (!terminal) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        err << "\r\033[K" << batch::ProgressText(finished, work.size(), seconds) << std::flush;
      });
  if (terminal) err << "\r\033[K";
  err << "svgfilter: " << summary.Describe(b.row->doneWord) << "\n";
  return summary.AllSucceeded() ? 0 : 1;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
        err << "svgfilter: no such file: " << b.inputs[0] << ": " << why.message() << "\n";
        return 1;
      }
    }
    return RunSvgFilter(args, out, err);
  }
  if (b.inputs.empty()) {
    err << "svgfilter: no input file given\n" << CommandUsage(b.command);
    return 2;
  }
  if (b.row->needsOutputName && b.outDir.empty()) {
    err << "svgfilter: " << b.command << " of many files needs --out-dir DIR\n"
        << CommandUsage(b.command);
    return 2;
  }
  return RunBatch(b, out, err);
}
