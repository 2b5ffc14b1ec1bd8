/*
 * Lists the vector objects of a document as text lines or as JSON, and holds the number, string
 * and colour writers for that output. List gives EnumObjects a Listing, and ListObject is called
 * back for each object: it fetches the data, Gather sorts it into an ObjectView, and AppendJson or
 * AppendText adds it to the Listing's text. DumpJsonTileObjects calls ListObject itself for ids it
 * is given. The view borrows pointers from the fetched data, so an object is written out before
 * its data is freed.
 */
#include "Dump.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "DumpExtension.h"
#include "NumberText.h"
#include "Utf.h"

namespace {

using VectorKernel::AnyObjectData;
using VectorKernel::Brush;
using VectorKernel::Pen;
using VectorKernel::Point;

// These words are part of both listings, so changing one changes the output that readers may
// parse. A kind without a case is still listed, as "other".
const char* KindName(std::int32_t kind) {
  switch (kind) {
    case VectorKernel::kKindPoint:
      return "point";
    case VectorKernel::kKindLine:
      return "line";
    case VectorKernel::kKindRectangle:
      return "rectangle";
    case VectorKernel::kKindPolyline:
      return "polyline";
    case VectorKernel::kKindCurve:
      return "curve";
    case VectorKernel::kKindPolygon:
      return "polygon";
    case VectorKernel::kKindEllipse:
      return "ellipse";
    case VectorKernel::kKindCircle:
      return "circle";
    case VectorKernel::kKindCircularArc:
      return "circular-arc";
    case VectorKernel::kKindArc:
      return "arc";
    case VectorKernel::kKindChord:
      return "chord";
    case VectorKernel::kKindPie:
      return "pie";
    case VectorKernel::kKindPath:
      return "path";
    case VectorKernel::kKindText:
      return "text";
    case VectorKernel::kKindRaster:
      return "raster";
    case VectorKernel::kKindGroupInstance:
      return "group-instance";
    case VectorKernel::kKindOpenSpline:
      return "open-spline";
    case VectorKernel::kKindClosedSpline:
      return "closed-spline";
    default:
      return "other";
  }
}

std::string Utf16ToUtf8(const char16_t* text) {
  std::string out;
  if (!text) return out;
  for (const char16_t* p = text; *p; ++p) {
    char32_t c = *p;
    // Looking at p[1] stays inside the string: *p is not the terminator, so p[1] is at worst the
    // terminator, which is no low surrogate. The pair D83D DE00 becomes U+1F600, and the increment
    // skips its second half. A surrogate without its partner goes on as it is.
    if (utf::IsHighSurrogate(c) && utf::IsLowSurrogate(p[1])) c = utf::CombineSurrogates(c, *++p);
    utf::AppendUtf8(c, &out);
  }
  return out;
}

// What one object holds, gathered once for both listings.
struct ObjectView {
  VectorKernel::EnumDescriptor descriptor{};
  Point lower{}, upper{};
  bool hasBounds = false;
  // The pen, the brush and the extension point into the AnyObjectData that Gather was given; they
  // are valid only until FreeObjectData. The lists and strings are copies.
  const Pen* pen = nullptr;
  const Brush* brush = nullptr;
  std::vector<Point> points;
  std::vector<std::uint8_t> types;
  std::vector<Point> corners;
  bool hasCenter = false;
  Point center{};
  // NaN marks a size the object does not have, since 0 can be a real radius. The writers test it
  // with isnan, and for rx and ry they test rx alone because Gather sets both together.
  static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
  double radius = kUnset, rx = kUnset, ry = kUnset;
  bool isText = false;
  std::string text, face;
  double height = 0;
  std::int32_t escapement = 0;
  const VectorKernel::ObjectExtension* extension = nullptr;  // full drawing's, or null
};

void Gather(const AnyObjectData& d, ObjectView* v) {
  // Taken before the switch, so an object of any kind can carry an extension, also one whose
  // geometry is not gathered below.
  v->extension = d.header.extension.data;
  switch (d.header.kind) {
    case VectorKernel::kKindLine:
      v->pen = &d.line.pen;
      v->points = {d.line.first, d.line.second};
      break;
    case VectorKernel::kKindRectangle:
      v->pen = &d.rect.pen;
      v->brush = &d.rect.brush;
      v->corners = {d.rect.first, d.rect.second};
      break;
    // These four kinds are all read through the polyline member; only their printed names differ.
    case VectorKernel::kKindPolyline:
    case VectorKernel::kKindCurve:
    case VectorKernel::kKindOpenSpline:
    case VectorKernel::kKindClosedSpline:
      v->pen = &d.polyline.pen;
      v->points.assign(d.polyline.points, d.polyline.points + d.polyline.count);
      break;
    case VectorKernel::kKindPolygon:
      v->pen = &d.polygon.pen;
      v->brush = &d.polygon.brush;
      v->points.assign(d.polygon.points, d.polygon.points + d.polygon.count);
      break;
    case VectorKernel::kKindEllipse:
      v->pen = &d.ellipse.pen;
      v->brush = &d.ellipse.brush;
      v->hasCenter = true;
      v->center = d.ellipse.centre;
      v->rx = d.ellipse.rx;
      v->ry = d.ellipse.ry;
      break;
    case VectorKernel::kKindCircle:
      v->pen = &d.circle.pen;
      v->brush = &d.circle.brush;
      v->hasCenter = true;
      v->center = d.circle.centre;
      v->radius = d.circle.radius;
      break;
    case VectorKernel::kKindPath:
      v->pen = &d.path.pen;
      v->brush = &d.path.brush;
      // Points and types run in parallel, one type to a point, so both are taken or neither. An
      // empty path then leaves both lists out of the output.
      if (d.path.count > 0 && d.path.points && d.path.types) {
        v->points.assign(d.path.points, d.path.points + d.path.count);
        v->types.assign(d.path.types, d.path.types + d.path.count);
      }
      break;
    case VectorKernel::kKindText:
      v->pen = &d.text.pen;
      v->brush = &d.text.brush;
      v->isText = true;
      // The position is listed as the only point, so text shares the "points" field with lines and
      // paths.
      v->points = {d.text.position};
      v->text = Utf16ToUtf8(d.text.text);
      v->face = Utf16ToUtf8(d.text.font.faceName);
      v->height = d.text.height;
      v->escapement = d.text.font.escapement;
      break;
    case VectorKernel::kKindRaster:
      v->corners = {d.raster.first, d.raster.second};
      break;
    // The remaining kinds, such as arcs and group instances, are listed with their id, attributes
    // and bounds but no pen, brush or geometry.
    default:
      break;
  }
}

struct Listing {
  VectorKernel::Document* document;
  bool json;
  std::string out;
  // True until one object has been written; JSON output uses it to put a comma between objects and
  // none before the first.
  bool first = true;
};

std::string Num(double v) {
  // JSON has no form for infinity or NaN, so both become null; the text listing prints the same
  // word.
  if (!std::isfinite(v)) return "null";
  return numtext::FormatGeneral(v, 10).str();  // "%.10g" of the "C" locale
}

// Two points (1, 2) and (3, 4) give "[[1, 2], [3, 4]]" in JSON and "1,2 3,4" in text, where the
// space parts the points.
std::string PointList(const std::vector<Point>& points, bool json) {
  std::string s;
  if (json) s.push_back('[');
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i) s.append(json ? ", " : " ");
    if (json) s.push_back('[');
    s.append(Num(points[i].x));
    s.append(json ? ", " : ",");
    s.append(Num(points[i].y));
    if (json) s.push_back(']');
  }
  if (json) s.push_back(']');
  return s;
}

std::string TypeList(const std::vector<std::uint8_t>& types, bool json) {
  std::string s;
  if (json) s.push_back('[');
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i) s.append(json ? ", " : ",");
    // to_string takes the byte as an integer, so type 1 prints as "1" and not as a control
    // character.
    s.append(std::to_string(types[i]));
  }
  if (json) s.push_back(']');
  return s;
}

// A field appears only when the object has it, so a reader must treat all after "attributes" as
// optional. The id, kind, drawn flag and attributes come from the descriptor and are there even
// when the data could not be fetched.
void AppendJson(const ObjectView& v, std::string* out) {
  const auto& d = v.descriptor;
  *out += "{\"id\": " + std::to_string(d.object.objectId) + ", \"kind\": \"" + KindName(d.kind) +
          "\", \"drawn\": " + (d.drawn ? "true" : "false") +
          ", \"attributes\": " + std::to_string(d.attributes);
  if (v.hasBounds)
    *out += ", \"bounds\": [" + Num(v.lower.x) + ", " + Num(v.lower.y) + ", " + Num(v.upper.x) +
            ", " + Num(v.upper.y) + "]";
  if (v.pen)
    *out += ", \"pen\": {\"style\": " + std::to_string(v.pen->style) +
            ", \"width\": " + std::to_string(v.pen->width) + ", \"color\": \"" +
            ColourText(v.pen->colour) + "\"}";
  if (v.brush)
    *out += ", \"brush\": {\"style\": " + std::to_string(v.brush->style) + ", \"color\": \"" +
            ColourText(v.brush->colour) + "\", \"hatch\": " + std::to_string(v.brush->hatch) + "}";
  if (!v.points.empty()) *out += ", \"points\": " + PointList(v.points, true);
  if (!v.types.empty()) *out += ", \"types\": " + TypeList(v.types, true);
  if (!v.corners.empty()) *out += ", \"corners\": " + PointList(v.corners, true);
  if (v.hasCenter) *out += ", \"center\": [" + Num(v.center.x) + ", " + Num(v.center.y) + "]";
  if (!std::isnan(v.radius)) *out += ", \"radius\": " + Num(v.radius);
  if (!std::isnan(v.rx)) *out += ", \"rx\": " + Num(v.rx) + ", \"ry\": " + Num(v.ry);
  if (v.isText)
    *out += ", \"text\": " + JsonString(v.text) + ", \"height\": " + Num(v.height) +
            ", \"escapement\": " + std::to_string(v.escapement) +
            ", \"face\": " + JsonString(v.face);
  // Only JSON carries the extension; AppendText leaves it out.
  if (v.extension) *out += ", \"extension\": " + ExtensionJson(*v.extension);
  *out += "}";
}

// Writes one line per object, its fields parted by spaces, for example "#7 line drawn attributes=0
// points=0,0 10,5" for a line without bounds or a pen.
void AppendText(const ObjectView& v, std::string* out) {
  const auto& d = v.descriptor;
  out->push_back('#');
  out->append(std::to_string(d.object.objectId));
  out->push_back(' ');
  out->append(KindName(d.kind));
  out->append(d.drawn ? " drawn" : " not-drawn");
  out->append(" attributes=");
  out->append(std::to_string(d.attributes));
  if (v.hasBounds)
    *out += " bounds=" + Num(v.lower.x) + "," + Num(v.lower.y) + "," + Num(v.upper.x) + "," +
            Num(v.upper.y);
  if (v.pen)
    *out += " pen=" + std::to_string(v.pen->style) + "/" + std::to_string(v.pen->width) + "/" +
            ColourText(v.pen->colour);
  if (v.brush)
    *out += " brush=" + std::to_string(v.brush->style) + "/" + ColourText(v.brush->colour) + "/" +
            std::to_string(v.brush->hatch);
  if (!v.points.empty()) *out += " points=" + PointList(v.points, false);
  if (!v.types.empty()) *out += " types=" + TypeList(v.types, false);
  if (!v.corners.empty()) *out += " corners=" + PointList(v.corners, false);
  if (v.hasCenter) *out += " center=" + Num(v.center.x) + "," + Num(v.center.y);
  if (!std::isnan(v.radius)) *out += " radius=" + Num(v.radius);
  if (!std::isnan(v.rx)) *out += " rx=" + Num(v.rx) + " ry=" + Num(v.ry);
  // Text and face are quoted as in JSON, so a line break inside them becomes \n and the object
  // stays on one line.
  if (v.isText)
    *out += " text=" + JsonString(v.text) + " height=" + Num(v.height) +
            " escapement=" + std::to_string(v.escapement) + " face=" + JsonString(v.face);
  *out += "\n";
}

std::int32_t ListObject(VectorKernel::Document* document,
                        const VectorKernel::EnumDescriptor* descriptor, void* user) {
  auto* listing = static_cast<Listing*>(user);
  ObjectView view;
  view.descriptor = *descriptor;
  // Bounds are asked for separately from the data; a failure only drops the field, and the object
  // is listed all the same.
  view.hasBounds = VectorKernel::GetObjectBounds(document, &descriptor->object, &view.lower,
                                                 &view.upper, 0) == SUCCESS;
  AnyObjectData data;
  std::memset(&data, 0, sizeof(data));
  const bool fetched =
      VectorKernel::GetObjectData(document, &descriptor->object, 0, &data) == SUCCESS;
  if (fetched) Gather(data, &view);
  if (listing->json) {
    if (!listing->first) listing->out += ", ";
    AppendJson(view, &listing->out);
  } else {
    AppendText(view, &listing->out);
  }
  listing->first = false;
  // Comes after the append, because the view still points into `data` until then, and only after a
  // successful fetch, since otherwise there is nothing to give back.
  if (fetched) IgnoreCleanupResult(VectorKernel::FreeObjectData(data.header.kind, &data));
  return 1;
}

std::string List(VectorKernel::Document* document, bool json) {
  Listing listing{document, json, {}, true};
  // ListObject never stops the enumeration; a document the kernel refuses lists nothing.
  std::ignore = VectorKernel::EnumObjects(document, ListObject, &listing, 0);
  return listing.out;
}

}  // namespace

DocumentCounts CountDocument(VectorKernel::Document* document) {
  DocumentCounts c;
  // A document the kernel refuses counts nothing: the counts stay zero.
  std::ignore = VectorKernel::GetLayerCount(document, &c.layers);
  std::ignore = VectorKernel::GetGroupCount(document, &c.groups);
  std::ignore = VectorKernel::GetObjectCount(document, &c.objects);
  return c;
}

std::string DumpText(VectorKernel::Document* document) { return List(document, false); }

std::string DumpJsonObjects(VectorKernel::Document* document) {
  // List returns the objects with commas but no brackets, so a document without objects gives
  // "[]".
  std::string s(1, '[');
  s.append(List(document, true));
  s.push_back(']');
  return s;
}

// Returns the objects without the surrounding brackets, unlike DumpJsonObjects. Each call starts a
// new Listing, so a caller joining this to other objects must add the comma itself, and only when
// the result is not empty.
std::string DumpJsonTileObjects(VectorKernel::Document* document, const std::int32_t* ids,
                                std::int32_t count) {
  Listing listing{document, true, {}, true};
  for (std::int32_t i = 0; i < count; ++i) {
    if (ids[i] < VectorKernel::kFirstTileObjectId) continue;
    VectorKernel::EnumDescriptor descriptor{};
    descriptor.object = VectorKernel::ObjectRef{VectorKernel::kContainerLayer, 0, ids[i]};
    VectorKernel::ObjectInfo info{};
    // An id that the document does not know is passed over before ListObject runs, so it leaves no
    // stray comma.
    if (VectorKernel::GetObjectInfo(document, &descriptor.object, &info) != SUCCESS) continue;
    descriptor.kind = info.kind;
    // No enumeration fills the descriptor here, so the fields that the writers print are copied
    // from the object's info by hand.
    descriptor.attributes = info.attributes;
    descriptor.drawn = info.drawn;
    ListObject(document, &descriptor, &listing);
  }
  return listing.out;
}

std::string ColourText(std::uint32_t colour) {
  char buffer[8];
  // Red is in the lowest byte: 0x000000FF prints as "#FF0000". The masks keep each part to two
  // digits, so the text and its terminator fill the 8 bytes exactly.
  std::snprintf(buffer, sizeof(buffer), "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return buffer;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) { return Num(value); }

// A count of 0 gives "[]" without reading `values`. Numbers that are not finite appear as null and
// so keep their place in the array.
std::string JsonNumbers(const double* values, std::int32_t count) {
  std::string s(1, '[');
  for (std::int32_t i = 0; i < count; ++i) {
    if (i) s += ", ";
    s += Num(values[i]);
  }
  return s + "]";
}
