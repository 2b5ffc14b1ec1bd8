#include "entry/OtherFileUses.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "ImagingKernel.h"
#include "base/Tracked.h"
#include "builder/FullImages.h"
#include "builder/text/TextEncoding.h"
#include "read/ElementRecords.h"
#include "read/Reading.h"
#include "svg/LoadBudget.h"
#include "walk/Walk.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/svg/OtherFileUses";

// One file read for the uses of a load.
struct OtherFile {
  char* reference;     // owning: the file as the host's service is asked for it
  std::int32_t first;  // its entry in the drawing's table (a defs); its elements follow
  std::int32_t end;    // one past its last element
  // Owning: a context that holds only the file's own ids (naming entries of the drawing's
  // table), so that an id the drawing has too still finds the file's element. Null when the
  // file could not be read.
  ParseContext* ids;
};

struct OtherFiles {
  OtherFile files[kMaxUseFiles]{};
  std::int32_t count = 0;
  bool limitReported = false;
  OtherFiles() = default;
  OtherFiles(const OtherFiles&) = delete;
  OtherFiles& operator=(const OtherFiles&) = delete;
  ~OtherFiles() {
    for (std::int32_t k = 0; k < count; ++k) {
      SVG_FREE(files[k].reference);
      FreeParseContext(files[k].ids);
    }
  }
};

void Warn(ParseContext* ctx, std::int32_t index, std::int32_t code, const char* reason) {
  ReportAboutEntry(ctx, index, "use", kDiagnosticWarning, code, reason);
}

// The tables a drawing's references and style sheets are read against. A file read for uses
// gets tables of its own while it is read: its ids are its own and the drawing's style sheets
// do not reach its elements, nor its style sheets the drawing's.
void SwapLookupTables(ParseContext* a, ParseContext* b) {
  std::swap(a->idTable, b->idTable);
  std::swap(a->idCount, b->idCount);
  std::swap(a->idCapacity, b->idCapacity);
  std::swap(a->classTable, b->classTable);
  std::swap(a->classCount, b->classCount);
  std::swap(a->classCapacity, b->classCapacity);
  std::swap(a->ruleList, b->ruleList);
  std::swap(a->lookupIndex, b->lookupIndex);
}

// The file `name` as the host's folder rules take it, seen from the file `from` (null: the
// drawing itself): a relative name is relative to the folder of `from`.
std::int32_t FileReference(const char* from, std::string_view name, svg::TrackedBlock<char>* out) {
  std::size_t folder = 0;
  const bool relative = !name.empty() && name.front() != '/' && name.front() != '\\' &&
                        name.substr(0, name.find_first_of("/\\")).find(':') == name.npos;
  if (from && relative) {
    const std::string_view base(from);
    const std::size_t slash = base.find_last_of("/\\");
    if (slash != base.npos) folder = slash + 1;
  }
  out->reset(static_cast<char*>(SVG_ALLOC(folder + name.size() + 1, 1)));
  if (!*out) return ERROR_NO_MEMORY;
  if (folder) std::memcpy(out->get(), from, folder);
  std::memcpy(out->get() + folder, name.data(), name.size());
  out->get()[folder + name.size()] = '\0';
  return SUCCESS;
}

const OtherFile* FileHolding(const OtherFiles& files, std::int32_t index) {
  for (std::int32_t k = 0; k < files.count; ++k)
    if (files.files[k].first < index && index < files.files[k].end) return &files.files[k];
  return nullptr;
}

OtherFile* FileNamed(OtherFiles* files, const char* reference) {
  for (std::int32_t k = 0; k < files->count; ++k)
    if (std::strcmp(files->files[k].reference, reference) == 0) return &files->files[k];
  return nullptr;
}

// The bytes of `reference` through the host's service into `*handle`; null with a warning.
const char* FileBytes(ParseContext* ctx, std::int32_t use, const FilterOptions* options,
                      const char* reference, ImagingKernel::MemoryHandle* handle, std::size_t* size,
                      std::int32_t* rc) {
  *rc = SUCCESS;
  if (!options || !options->readImageFile) {
    // As without full drawing: a host that reads no files shows no element of another file.
    Warn(ctx, use, ERROR_UNSUPPORTED_ELEMENT, "a use of an element of another file is not drawn");
    return nullptr;
  }
  std::int32_t refusal = SUCCESS;
  const char* bytes = ReadFileThroughHost(*options, reference, handle, size, &refusal, rc);
  if (!bytes) Warn(ctx, use, refusal, "file of a use cannot be read");
  return bytes;
}

// Reads `bytes` below a new defs entry of `ctx` as `file`, then gives the drawing the file's ids
// where it has none of its own, for the references inside the file.
std::int32_t ReadFileBelow(ParseContext* ctx, std::int32_t use, const char* bytes, std::size_t size,
                           OtherFile* file) {
  std::int32_t rc = EnsureElementCapacity(ctx);
  if (rc != SUCCESS) return rc;
  file->first = ctx->elementCount;
  ElementEntry& defs = ctx->elementTable[ctx->elementCount++];
  defs = ElementEntry{};
  defs.parentIndex = 0;  // below the root, though not one of its children: it stands nowhere
  defs.elementType = kElementDefs;
  rc = CreateParseContext(&file->ids);
  if (rc != SUCCESS) return rc;
  SwapLookupTables(ctx, file->ids);
  rc = ParseSvgBufferBelow(ctx, bytes, size, file->first);
  SwapLookupTables(ctx, file->ids);
  file->end = ctx->elementCount;
  const std::int32_t stopped = ctx->budget ? ctx->budget->stopped : SUCCESS;
  if (rc == ERROR_NO_MEMORY || stopped != SUCCESS) return stopped != SUCCESS ? stopped : rc;
  if (rc != SUCCESS) {
    Warn(ctx, use, rc, "file of a use is not an SVG drawing");
    FreeParseContext(file->ids);
    file->ids = nullptr;
    return SUCCESS;
  }
  for (std::int32_t k = 0; k < file->ids->idCount && rc == SUCCESS; ++k)
    rc = RegisterIdAt(ctx, file->ids->idTable[k].id, file->ids->idTable[k].elementIndex);
  return rc;
}

// Reads the file `reference` for use `use` as the next of `files`.
std::int32_t ReadFile(ParseContext* ctx, std::int32_t use, const FilterOptions* options,
                      svg::TrackedBlock<char>* reference, OtherFiles* files) {
  OtherFile* file = &files->files[files->count++];
  file->reference = reference->release();
  file->first = file->end = ctx->elementCount;
  ImagingKernel::MemoryHandle handle = nullptr;
  std::size_t size = 0;
  std::int32_t rc = SUCCESS;
  const char* bytes = FileBytes(ctx, use, options, file->reference, &handle, &size, &rc);
  if (bytes) rc = ReadFileBelow(ctx, use, bytes, size, file);
  if (handle) {
    ImagingKernel::UnlockMemoryHandle(handle);
    ImagingKernel::FreeMemoryHandle(handle, __LINE__, kModuleName);
  }
  return rc;
}

// Finds the element use `u` names in another file, reading the file first when it is new.
std::int32_t ResolveUse(ParseContext* ctx, std::int32_t u, const FilterOptions* options,
                        OtherFiles* files) {
  auto* use = static_cast<UseRecord*>(ctx->elementTable[u].elementRecord);
  const char* hash = use && use->href ? std::strchr(use->href, '#') : nullptr;
  const OtherFile* holder = FileHolding(*files, u);
  if (use && use->href && !hash && holder && holder->ids) {
    // An element of the file the use stands in, also when the drawing has an element of its id.
    const std::int32_t target = FindElementById(holder->ids, use->href);
    if (target > holder->first && target < holder->end) use->otherFileTarget = target + 1;
    return SUCCESS;
  }
  if (!hash || hash == use->href) return SUCCESS;  // an element of the drawing itself
  const char* from = holder            ? holder->reference
                     : ctx->imageChain ? ctx->imageChain->reference
                                       : nullptr;
  svg::TrackedBlock<char> reference(kModuleName);
  std::int32_t rc = FileReference(
      from, std::string_view(use->href, static_cast<std::size_t>(hash - use->href)), &reference);
  if (rc != SUCCESS) return rc;
  OtherFile* file = FileNamed(files, reference.get());
  if (!file) {
    if (files->count >= kMaxUseFiles) {
      if (!files->limitReported)
        Warn(ctx, u, ERROR_NO_MEMORY, "uses of more files than a load reads left out");
      files->limitReported = true;
      return SUCCESS;
    }
    rc = ReadFile(ctx, u, options, &reference, files);
    if (rc != SUCCESS) return rc;
    file = &files->files[files->count - 1];
  }
  if (!file->ids) return SUCCESS;  // the file's own warning was given
  const std::int32_t target = FindElementById(file->ids, hash + 1);
  if (target <= file->first || target >= file->end) {
    Warn(ctx, u, ERROR_FILE_FORMAT, "no element of the id of a use in its file");
    return SUCCESS;
  }
  use->otherFileTarget = target + 1;
  return SUCCESS;
}

}  // namespace

std::int32_t ReadOtherFileUses(ParseContext* ctx, const InfoRecord* info, const LoadRecord* load) {
  if (!ctx || !ctx->fullDrawing || ctx->elementCount <= 0) return SUCCESS;
  const FilterOptions* options = info ? &info->options : load ? &load->options : nullptr;
  OtherFiles files;
  // The files read meanwhile add entries, whose uses are resolved in turn.
  for (std::int32_t i = 0; i < ctx->elementCount; ++i) {
    if (ctx->elementTable[i].elementType != kElementUse) continue;
    if (const std::int32_t stop = svg::CheckDeadline(ctx->budget); stop != SUCCESS) return stop;
    const std::int32_t rc = ResolveUse(ctx, i, options, &files);
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}
