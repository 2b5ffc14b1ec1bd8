#include "Session.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ImageServices.h"
#include "ResultCodes.h"

namespace {

constexpr std::int32_t kFormatEmbedImages = 289;
constexpr std::int32_t kFormatImageFiles = 247;
constexpr std::int32_t kScreenDpi = 96;

void FLT_CALL CollectDiagnostic(void* context, const Diagnostic* d) {
  auto* list = &static_cast<Session*>(context)->diagnostics;
  try {
    list->push_back(Reported{d->severity, d->code, d->line, d->column, d->count, d->element,
                             d->attribute, d->value, d->reason});
  } catch (...) {  // no exception may go back into the module
  }
}

// The first object noted while the file is read starts the build stage.
void NoteStage(StageClock* stages, const ElementNote* n) {
  if (stages && n->objectId != 0 && stages->Current() == Stage::kRead) stages->Begin(Stage::kBuild);
}

// Elements come once, while the file is described; objects with each build (the first only is
// kept: a later load builds the same objects again).
void FLT_CALL CollectElementNote(void* context, const ElementNote* n) {
  Session* s = static_cast<Session*>(context);
  NoteStage(s->stages, n);
  if (!s->collectOrigins) return;
  ElementOrigins& origins = s->origins;
  try {
    if (n->objectId == 0)
      origins.elements.push_back(NotedElement{n->element, n->parent, n->line, n->name, n->id});
    else
      origins.objects.emplace_back(n->element, n->objectId);
  } catch (...) {  // no exception may go back into the module
  }
}

// A load that keeps the description asks for no rows; one that came anyway is refused.
std::int32_t FLT_CALL RefuseRows(std::uint32_t, ImagingKernel::BitmapRecord*, const std::uint8_t*,
                                 std::int32_t, std::int32_t, std::int32_t, std::uint32_t) {
  return ERROR_INV_PARAMETER;
}

// The time left of the command's --timeout, at least a millisecond; 0 without one.
std::uint32_t RemainingMilliseconds(const Options& o) {
  if (!o.deadline.IsSet()) return 0;
  const std::int64_t left =
      (o.deadline.steadyNanoseconds - ImagingKernel::Deadline::Now()) / 1000000;
  return left < 1 ? 1 : static_cast<std::uint32_t>(left);
}

// The budgets the command line gives, --strict or not: each call of the module gets the time
// that is left of the command's.
void AddBudgets(const Options& o, FilterOptions* options) {
  options->maxElements = o.maxElements;
  options->maxObjects = o.maxObjects;
  options->timeoutMilliseconds = RemainingMilliseconds(o);
}

// Image references are resolved against the input's folder, and may reach into --image-root.
void SetImageFolders(const Options& o) {
  const std::filesystem::path input(o.source);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(input, ec);
  HostServices::SetImageBaseFolder(ec ? input.parent_path() : absolute.parent_path());
  HostServices::SetImageRoot(o.imageRoot.empty() ? std::filesystem::path()
                                                 : std::filesystem::path(o.imageRoot));
}

void FillInfoRecord(const Options& o, ImagingKernel::FileHandle file, Session* s) {
  s->resolution.xResolution = kScreenDpi;
  s->resolution.yResolution = kScreenDpi;
  InfoRecord& info = s->info;
  info.file = file;
  info.fileInfo = &s->fileInfo;
  info.infoDataSlot = &s->holder;
  info.resolution = &s->resolution;
  info.requestedWidth = o.width;
  info.requestedHeight = o.height;
  info.sizeMode = o.fit ? kSizeModeFit : kSizeModeAsAsked;
  info.hostDocument = nullptr;
  info.loadImageFromMemory = &HostServices::LoadImageFromMemory;
  info.loadImageFromFile = &HostServices::LoadImageFromFile;
  info.options = OptionsFor(o, s);
  // Notes cost a call per element and object: asked for only when the stages are timed.
  if (s->stages) info.options.elementNotes = &CollectElementNote;
}

}  // namespace

std::int32_t Describe(const Options& o, Session* s, std::string* error) {
  const std::filesystem::path modulePath =
      o.module.empty() ? DefaultModulePath() : std::filesystem::path(o.module);
  if (!s->module.Load(modulePath, error)) return ERROR_FILE_OPEN;
  SetImageFolders(o);
  s->wideInput = std::filesystem::path(o.source).u16string();
  const ImagingKernel::FileHandle file = ImagingKernel::OpenFile(
      s->wideInput.c_str(), ImagingKernel::kOpenReadFlags, ImagingKernel::kOpenReadPermission);
  if (file == ImagingKernel::kInvalidFile) return ERROR_FILE_OPEN;
  FillInfoRecord(o, file, s);
  const std::int32_t rc = s->module.info(&s->info);
  IgnoreCleanupResult(ImagingKernel::CloseFile(file));
  s->haveInfoData = rc == SUCCESS && s->holder.infoData;
  return rc;
}

bool ReadUserStyleSheet(Options* o, std::string* error) {
  if (o->styleSheet.empty()) return true;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(o->styleSheet, ec);
  if (ec) {
    *error = "cannot read the style sheet " + o->styleSheet + ": " + ec.message();
    return false;
  }
  if (size > kMaxUserStyleSheetBytes) {
    *error = "the style sheet " + o->styleSheet + " is larger than 1 MiB";
    return false;
  }
  std::ifstream in(o->styleSheet, std::ios::binary);
  o->styleSheetText.resize(static_cast<std::size_t>(size));
  in.read(o->styleSheetText.data(), static_cast<std::streamsize>(size));
  if (!in || in.gcount() != static_cast<std::streamsize>(size)) {
    *error = "cannot read the style sheet " + o->styleSheet;
    return false;
  }
  return true;
}

bool ReadsLeniently(const Options& o) {
  Options lenient = o;
  lenient.strict = false;
  Session s;
  std::string error;
  return Describe(lenient, &s, &error) == SUCCESS;
}

// Lenient reading, full drawing and image files named after the output unless --strict asked
// for the specified filter (no option bit); the diagnostics callback, which changes nothing that
// is read, and the budgets, always.
FilterOptions OptionsFor(const Options& o, Session* s) {
  FilterOptions options{};
  options.flags = o.strict ? 0 : kOptionLenient | kOptionFullDrawing | kOptionNamedImages;
  options.diagnostics = &CollectDiagnostic;
  options.diagnosticsContext = s;
  s->collectOrigins = WantsElementOrigins(o) && s->origins.elements.empty();
  if (s->collectOrigins) options.elementNotes = &CollectElementNote;
  AddBudgets(o, &options);
  if (!o.strict) options.readImageFile = &HostServices::ReadImageFile;
  if (!o.styleSheet.empty()) {
    s->userStyleSheet = {o.styleSheetText.data(),
                         static_cast<std::uint32_t>(o.styleSheetText.size())};
    options.userStyleSheet = &s->userStyleSheet;
  }
  return options;
}

bool WantsElementOrigins(const Options& o) { return o.command == "query" || !o.exportId.empty(); }

std::unique_ptr<LoadRecord> MakeLoadRecord(const Options& o, Session* s,
                                           ImagingKernel::BitmapRecord* bitmap) {
  auto load = std::make_unique<LoadRecord>();
  std::memset(load.get(), 0, sizeof(LoadRecord));
  load->options = OptionsFor(o, s);
  load->fileName = s->wideInput.c_str();
  load->bitmap = bitmap;
  load->rowCallback = &RefuseRows;
  load->rasterWidth = s->fileInfo.width;
  load->rasterHeight = s->fileInfo.height;
  load->infoHolder = &s->holder;
  load->renderOption = kRenderOptionBest;
  load->loadMode = kLoadModeOwnOrKept;
  load->resolution = &s->resolution;
  load->loadImageFromMemory = &HostServices::LoadImageFromMemory;
  return load;
}

std::int32_t SaveDocument(const Options& o, Session* s) {
  auto save = std::make_unique<SaveRecord>();
  std::memset(save.get(), 0, sizeof(SaveRecord));
  const std::u16string wideOutput = std::filesystem::path(o.output).u16string();
  save->fileName = wideOutput.c_str();
  save->format = o.images == "files" ? kFormatImageFiles : kFormatEmbedImages;
  save->saveKind = kSaveKindDocument;
  save->document = s->document();
  save->saveImageToMemory = &HostServices::SaveImageToMemory;
  save->saveImageToFile = &HostServices::SaveImageToFile;
  save->options = OptionsFor(o, s);
  return s->module.save(save.get());
}

void StallWhenATestAsks(const Options& o) {
  const char* name = std::getenv("SVGFILTER_TEST_STALL");
  if (!name || std::filesystem::path(o.input).filename() != name) return;
  for (;;) ::pause();
}
