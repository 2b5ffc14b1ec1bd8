// query: every element with an id, its kind, its line and its bounds, in user units and in pixels
// of the default raster. The filter notes each element and the element each object was built for
// (Session::origins); an element's bounds are those of the objects built for it and for the
// elements inside it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "CommandRuns.h"
#include "Dump.h"
#include "ElementBounds.h"
#include "Extension.h"
#include "Report.h"
#include "Stages.h"

namespace {

// The bounds of one object in document space (y up), or none.
bool ObjectBounds(VectorKernel::Document* document, std::int32_t objectId, Box* box) {
  const VectorKernel::ObjectRef object{VectorKernel::kContainerLayer, 0, objectId};
  VectorKernel::Point lower{}, upper{};
  if (VectorKernel::GetObjectBounds(document, &object, &lower, &upper, 0) != SUCCESS) return false;
  // Document space turns y over: user units have y down.
  *box = Box{lower.x, -upper.y, upper.x, -lower.y, true};
  return true;
}

void Include(Box* into, const Box& b) {
  if (!b.set) return;
  if (!into->set) {
    *into = b;
    return;
  }
  into->x0 = std::min(into->x0, b.x0);
  into->y0 = std::min(into->y0, b.y0);
  into->x1 = std::max(into->x1, b.x1);
  into->y1 = std::max(into->y1, b.y1);
}

}  // namespace

std::vector<Box> ElementBoxes(const Session& s) {
  const std::vector<NotedElement>& elements = s.origins.elements;
  std::unordered_map<std::int32_t, std::size_t> position;  // element index to its place
  for (std::size_t i = 0; i < elements.size(); ++i) position[elements[i].index] = i;
  std::vector<Box> boxes(elements.size());
  for (const auto& [element, objectId] : s.origins.objects) {
    const auto at = position.find(element);
    Box b;
    if (at != position.end() && ObjectBounds(s.document(), objectId, &b))
      Include(&boxes[at->second], b);
  }
  // Children come after their parents: the last first, each into its parent.
  for (std::size_t i = elements.size(); i-- > 0;) {
    const auto parent = position.find(elements[i].parent);
    if (parent != position.end()) Include(&boxes[parent->second], boxes[i]);
  }
  return boxes;
}

Box PixelBox(const Session& s, const Box& user) {
  VectorKernel::PageRecord page{};
  if (!user.set || VectorKernel::GetDocumentPage(s.document(), &page) != SUCCESS) return {};
  const double sx = s.fileInfo.width / page.width, sy = s.fileInfo.height / page.height;
  Box out;
  const double xs[2] = {user.x0, user.x1}, ys[2] = {-user.y0, -user.y1};  // document space
  for (double x : xs)
    for (double y : ys) {
      const double px = (page.matrix[0] * x + page.matrix[2] * y + page.matrix[4]) * sx;
      const double py = (page.matrix[1] * x + page.matrix[3] * y + page.matrix[5]) * sy;
      Include(&out, Box{px, py, px, py, true});
    }
  return out;
}

namespace {

std::string JsonBox(const Box& b) {
  std::string text;
  if (!b.set) return text.append("null");
  // Appended piece by piece: the sums of literals trip a false -Wrestrict of GCC 12 at -O3.
  text.append("[").append(JsonNumber(b.x0)).append(", ").append(JsonNumber(b.y0));
  text.append(", ").append(JsonNumber(b.x1)).append(", ").append(JsonNumber(b.y1));
  return text.append("]");
}

// "x,y,width,height", empty fields for an element that draws nothing.
std::string TextBox(const Box& b) {
  std::string text;
  if (!b.set) return text.append(",,,");
  text.append(JsonNumber(b.x0)).append(",").append(JsonNumber(b.y0)).append(",");
  return text.append(JsonNumber(b.x1 - b.x0)).append(",").append(JsonNumber(b.y1 - b.y0));
}

}  // namespace

int RunQuery(const Options& o, Session* s, std::ostream& out, std::ostream&) {
  BeginStage(o.stages, Stage::kWrite);
  const std::vector<Box> boxes = ElementBoxes(*s);
  std::string answer = o.json ? "{\"result\": 1, \"elements\": [" : "";
  bool first = true;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const NotedElement& e = s->origins.elements[i];
    if (e.id.empty()) continue;
    const Box pixels = PixelBox(*s, boxes[i]);
    if (o.json) {
      if (!first) answer += ", ";
      answer.append("{\"id\": ").append(JsonString(e.id)).append(", \"kind\": ");
      answer.append(JsonString(e.name)).append(", \"line\": ").append(Int(e.line));
      answer.append(", \"bounds\": ").append(JsonBox(boxes[i])).append(", \"pixels\": ");
      answer.append(JsonBox(pixels)).append("}");
    } else {
      answer.append(e.id).append(",").append(e.name).append(",").append(Int(e.line));
      answer.append(",").append(TextBox(boxes[i])).append(",").append(TextBox(pixels)).append("\n");
    }
    first = false;
  }
  if (o.json) answer.append("]").append(JsonDiagnostics(s->diagnostics)).append("}\n");
  out << answer;
  return 0;
}
