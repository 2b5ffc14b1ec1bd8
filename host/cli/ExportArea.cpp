#include "ExportArea.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ElementBounds.h"
#include "Extension.h"
#include "ResultCodes.h"

namespace {

// The place of the first element with `id` in Session::origins.elements, or -1.
std::ptrdiff_t FindElement(const Session& s, const std::string& id) {
  const std::vector<NotedElement>& elements = s.origins.elements;
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (elements[i].id == id) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// The element indices whose objects stay: the element's, those inside it (children come after
// their parents) and its ancestors' (the groups and opacity that hold it).
std::vector<bool> KeptElements(const Session& s, std::size_t target) {
  const std::vector<NotedElement>& elements = s.origins.elements;
  std::int32_t highest = 0;
  for (const NotedElement& e : elements) highest = std::max(highest, e.index);
  std::vector<bool> kept(static_cast<std::size_t>(highest) + 1, false);
  kept[static_cast<std::size_t>(elements[target].index)] = true;
  for (std::size_t i = target + 1; i < elements.size(); ++i) {
    const std::int32_t parent = elements[i].parent;
    if (parent >= 0 && kept[static_cast<std::size_t>(parent)])
      kept[static_cast<std::size_t>(elements[i].index)] = true;
  }
  for (std::int32_t up = elements[target].parent; up >= 0;) {
    kept[static_cast<std::size_t>(up)] = true;
    const auto at = std::find_if(elements.begin(), elements.end(),
                                 [&](const NotedElement& e) { return e.index == up; });
    up = at == elements.end() ? -1 : at->parent;
  }
  return kept;
}

// Hides every drawn object made for an element that is not kept. Objects never drawn (clip
// paths, group members without an instance) stay as they are.
std::int32_t HideTheRest(Session* s, std::size_t target) {
  const std::vector<bool> kept = KeptElements(*s, target);
  for (const auto& [element, objectId] : s->origins.objects) {
    if (element >= 0 && static_cast<std::size_t>(element) < kept.size() &&
        kept[static_cast<std::size_t>(element)])
      continue;
    const VectorKernel::ObjectRef object{VectorKernel::kContainerLayer, 0, objectId};
    VectorKernel::ObjectInfo info{};
    if (VectorKernel::GetObjectInfo(s->document(), &object, &info) != SUCCESS || !info.drawn)
      continue;
    const std::int32_t rc = VectorKernel::SetObjectHidden(s->document(), &object, true);
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

// The box in user units (y down) as pixels of `page`.
Box OnPage(const VectorKernel::PageRecord& page, const Box& user) {
  Box out;
  const double xs[2] = {user.x0, user.x1}, ys[2] = {-user.y0, -user.y1};  // document space
  for (double x : xs)
    for (double y : ys) {
      const double px = page.matrix[0] * x + page.matrix[2] * y + page.matrix[4];
      const double py = page.matrix[1] * x + page.matrix[3] * y + page.matrix[5];
      if (!out.set) out = Box{px, py, px, py, true};
      out.x0 = std::min(out.x0, px);
      out.y0 = std::min(out.y0, py);
      out.x1 = std::max(out.x1, px);
      out.y1 = std::max(out.y1, py);
    }
  return out;
}

std::int32_t Side(double pixels) {
  const double v = std::round(pixels);
  return v < 1 ? 1 : v > 65535 ? 65535 : static_cast<std::int32_t>(v);
}

// The raster: the new page at 96 pixels to the inch, or -w and -h (one alone keeping the page's
// aspect).
void SizeRaster(const Options& o, double width, double height, FileInfoBlock* f) {
  f->width = o.width > 0 ? o.width : o.height > 0 ? Side(o.height * width / height) : Side(width);
  f->height = o.height > 0 ? o.height : o.width > 0 ? Side(o.width * height / width) : Side(height);
}

// The user-unit box the options name, or false with a message.
bool AskedBox(const Options& o, Session* s, Box* user, std::ostream& err) {
  if (o.exportId.empty()) {
    *user = Box{o.exportArea[0], o.exportArea[1], o.exportArea[2], o.exportArea[3], true};
    return true;
  }
  const std::ptrdiff_t at = FindElement(*s, o.exportId);
  if (at < 0) {
    err << o.input << ": no element has the id \"" << o.exportId << "\"\n";
    return false;
  }
  *user = ElementBoxes(*s)[static_cast<std::size_t>(at)];
  if (!user->set) {
    err << o.input << ": the element \"" << o.exportId << "\" draws nothing\n";
    return false;
  }
  if (HideTheRest(s, static_cast<std::size_t>(at)) == SUCCESS) return true;
  err << o.input << ": the other elements cannot be hidden\n";
  return false;
}

}  // namespace

bool PrepareExport(const Options& o, Session* s, std::ostream& err) {
  VectorKernel::PageRecord page{};
  if (!s->document() || VectorKernel::GetDocumentPage(s->document(), &page) != SUCCESS) {
    err << o.input << ": the drawing has no page to export from (not with --strict)\n";
    return false;
  }
  Box user;
  if (!AskedBox(o, s, &user, err)) return false;
  const Box pixels = OnPage(page, user);
  const double width = pixels.x1 - pixels.x0, height = pixels.y1 - pixels.y0;
  if (!(width > 0) || !(height > 0)) {
    err << o.input << ": the area to export is empty\n";
    return false;
  }
  page.width = width;
  page.height = height;
  page.matrix[4] -= pixels.x0;
  page.matrix[5] -= pixels.y0;
  if (VectorKernel::SetDocumentPage(s->document(), &page) != SUCCESS) {
    err << o.input << ": the page cannot be set to the area\n";
    return false;
  }
  SizeRaster(o, width, height, &s->fileInfo);
  return true;
}
