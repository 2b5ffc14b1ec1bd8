// Text: fonts through fontconfig and FreeType, one layout shared by drawing, bounds and outlines.
// Glyphs are placed one after another by their unhinted advances, without kerning or shaping.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <unordered_map>

#include "Internal.h"
#include "Utf.h"

namespace VectorKernel::detail {

namespace {

struct FontFace {
  FT_Face face = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  double unitsPerEm = 1000;
  double ascent = 0, descent = 0;  // font units, descent positive
  double underlinePosition = 0, underlineThickness = 0;
  double strikePosition = 0, strikeThickness = 0;
  std::unordered_map<std::uint32_t, double> advances;  // glyph index -> font units
};

// Faces are resolved once per request and kept for the module's life (never destroyed, so
// that nothing depends on the order of static destruction).
struct FontCache {
  std::mutex lock;
  FT_Library library = nullptr;
  bool initialised = false;
  std::map<std::string, FontFace*> byRequest;
  std::map<std::pair<std::string, int>, FontFace*> byFile;
};

FontCache& Fonts() {
  static FontCache* cache = new FontCache;
  return *cache;
}

std::string Utf8FaceName(const FontRecord& font) {
  std::string out;
  // Unit by unit: a surrogate pair is not combined.
  for (int i = 0; i < kFaceNameChars && font.faceName[i] != 0; ++i)
    utf::AppendUtf8(font.faceName[i], &out);
  if (out.empty()) return "sans-serif";
  if (out == "sansserif") return "sans-serif";
  return out;
}

FontFace* OpenFace(FontCache& cache, const std::string& file, int index) {
  auto key = std::make_pair(file, index);
  if (auto it = cache.byFile.find(key); it != cache.byFile.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(cache.library, file.c_str(), index, &face) != 0) return nullptr;
  auto* result = new FontFace;
  result->face = face;
  result->cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  result->unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  result->ascent = face->ascender;
  result->descent = -static_cast<double>(face->descender);
  result->underlinePosition = face->underline_position;
  result->underlineThickness =
      face->underline_thickness > 0 ? face->underline_thickness : result->unitsPerEm / 20;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->yStrikeoutSize > 0) {
    result->strikePosition = os2->yStrikeoutPosition;
    result->strikeThickness = os2->yStrikeoutSize;
  } else {
    result->strikePosition = result->ascent * 0.3;
    result->strikeThickness = result->underlineThickness;
  }
  cache.byFile[key] = result;
  return result;
}

FontFace* MatchFace(FontCache& cache, const std::string& family, bool bold, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  FontFace* face = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    face = OpenFace(cache, reinterpret_cast<const char*>(file), index);
  }
  FcPatternDestroy(match);
  return face;
}

// Callers hold the cache lock.
FontFace* ResolveFont(const FontRecord& font) {
  FontCache& cache = Fonts();
  if (!cache.initialised) {
    cache.initialised = true;
    FcInit();
    if (FT_Init_FreeType(&cache.library) != 0) cache.library = nullptr;
  }
  if (!cache.library) return nullptr;
  bool bold = font.weight >= 600, italic = font.italic != 0;
  std::string family = Utf8FaceName(font);
  std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
  if (auto it = cache.byRequest.find(key); it != cache.byRequest.end()) return it->second;
  FontFace* face = MatchFace(cache, family, bold, italic);
  if (!face && family != "sans-serif") face = MatchFace(cache, "sans-serif", bold, italic);
  cache.byRequest[key] = face;
  return face;
}

double GlyphAdvance(FontFace& face, std::uint32_t glyph) {
  if (auto it = face.advances.find(glyph); it != face.advances.end()) return it->second;
  double advance = 0;
  if (FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
    advance = face.face->glyph->advance.x;
  face.advances[glyph] = advance;
  return advance;
}

}  // namespace

Affine TextLayout::LocalToDocument() const {
  return Compose(Translation(origin.x, origin.y), Rotation(escapementDegrees));
}

TextLayout LayoutText(const char16_t* text, std::size_t length, double height,
                      std::int32_t alignment, const FontRecord& font, Vec2 position) {
  TextLayout layout;
  layout.origin = position;
  double escapement = std::fmod(static_cast<double>(font.escapement), 3600.0);
  if (escapement < 0) escapement += 3600.0;
  layout.escapementDegrees = escapement / 10.0;
  layout.size = std::isfinite(height) ? std::fabs(height) : 0;
  if (layout.size == 0) return layout;
  FontCache& cache = Fonts();
  std::lock_guard guard(cache.lock);
  FontFace* face = ResolveFont(font);
  if (!face) return layout;
  layout.face = face;
  layout.valid = true;
  double k = layout.size / face->unitsPerEm;
  layout.ascent = face->ascent * k;
  layout.descent = face->descent * k;
  layout.underline = font.underline != 0;
  layout.strikeOut = font.strikeOut != 0;
  layout.underlinePosition = face->underlinePosition * k;
  layout.underlineThickness = face->underlineThickness * k;
  layout.strikePosition = face->strikePosition * k;
  layout.strikeThickness = face->strikeThickness * k;

  double x = 0;
  bool seenInk = false;
  for (std::size_t i = 0; text && i < length;) {
    char32_t c = utf::NextCodePoint(text, length, &i);
    if (c == u'\t') c = u' ';
    if (c < 0x20 || c == 0x7F) continue;  // other control characters are not drawn
    bool space = c == u' ';
    if (!space && !seenInk) {
      layout.inkStart = x;
      seenInk = true;
    }
    std::uint32_t glyph = FT_Get_Char_Index(face->face, c);
    layout.glyphs.push_back(glyph);
    layout.glyphX.push_back(x);
    x += GlyphAdvance(*face, glyph) * k;
    if (!space) layout.inkEnd = x;
  }
  layout.advance = x;
  if (!seenInk) {  // only spaces: keep the full advance
    layout.inkStart = 0;
    layout.inkEnd = x;
  }
  switch (alignment & kAlignMask) {
    case kAlignEnd:
      layout.shift = -x;
      break;
    case kAlignMiddle:
      layout.shift = -x / 2;
      break;
    default:
      layout.shift = 0;
      break;
  }
  return layout;
}

Box TextBox(const TextLayout& layout) {
  Box box;
  if (!layout.valid) {
    box.Add(layout.origin);
    return box;
  }
  Affine m = layout.LocalToDocument();
  double x0 = layout.shift + layout.inkStart, x1 = layout.shift + layout.inkEnd;
  box.Add(m.Apply({x0, -layout.descent}));
  box.Add(m.Apply({x1, -layout.descent}));
  box.Add(m.Apply({x1, layout.ascent}));
  box.Add(m.Apply({x0, layout.ascent}));
  return box;
}

namespace {

struct OutlineSink {
  Outline* out;
  Affine toDocument;  // font units of one glyph to document space
  Vec2 last{};        // in font units
  bool open = false;

  void Close() {
    if (open) out->CloseFigure();
    open = false;
  }
  Vec2 Map(const FT_Vector* v) const { return toDocument.Apply({double(v->x), double(v->y)}); }
};

int SinkMove(const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  sink->Close();
  sink->out->Move(sink->Map(to));
  sink->last = {double(to->x), double(to->y)};
  sink->open = true;
  return 0;
}

int SinkLine(const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  sink->out->Line(sink->Map(to));
  sink->last = {double(to->x), double(to->y)};
  return 0;
}

int SinkConic(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  Vec2 p0 = sink->last, q{double(control->x), double(control->y)}, e{double(to->x), double(to->y)};
  Vec2 c1{p0.x + 2.0 / 3.0 * (q.x - p0.x), p0.y + 2.0 / 3.0 * (q.y - p0.y)};
  Vec2 c2{e.x + 2.0 / 3.0 * (q.x - e.x), e.y + 2.0 / 3.0 * (q.y - e.y)};
  sink->out->Cubic(sink->toDocument.Apply(c1), sink->toDocument.Apply(c2),
                   sink->toDocument.Apply(e));
  sink->last = e;
  return 0;
}

int SinkCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  sink->out->Cubic(sink->Map(c1), sink->Map(c2), sink->Map(to));
  sink->last = {double(to->x), double(to->y)};
  return 0;
}

// A bar along the baseline from x0 to x1, centred `position` above it (local units).
void AddBar(Outline& out, const Affine& m, double x0, double x1, double position,
            double thickness) {
  double y0 = position - thickness / 2, y1 = position + thickness / 2;
  out.Move(m.Apply({x0, y0}));
  out.Line(m.Apply({x1, y0}));
  out.Line(m.Apply({x1, y1}));
  out.Line(m.Apply({x0, y1}));
  out.CloseFigure();
}

}  // namespace

void TextOutline(const TextLayout& layout, Outline& out) {
  if (!layout.valid || layout.inkEnd <= layout.inkStart) return;
  bool blank = true;
  auto* face = static_cast<FontFace*>(layout.face);
  FontCache& cache = Fonts();
  std::lock_guard guard(cache.lock);
  Affine local = layout.LocalToDocument();
  double k = layout.size / face->unitsPerEm;
  FT_Outline_Funcs funcs{SinkMove, SinkLine, SinkConic, SinkCubic, 0, 0};
  for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
    if (FT_Load_Glyph(face->face, layout.glyphs[i], FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
      continue;
    FT_GlyphSlot slot = face->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) continue;
    blank = false;
    OutlineSink sink{&out, Compose(local, Affine{k, 0, 0, k, layout.shift + layout.glyphX[i], 0})};
    FT_Outline_Decompose(&slot->outline, &funcs, &sink);
    sink.Close();
  }
  if (blank) return;  // spaces only: no outline, no bars either
  double x0 = layout.shift, x1 = layout.shift + layout.advance;
  if (layout.underline)
    AddBar(out, local, x0, x1, layout.underlinePosition, layout.underlineThickness);
  if (layout.strikeOut) AddBar(out, local, x0, x1, layout.strikePosition, layout.strikeThickness);
}

void AppendTextPath(cairo_t* cr, const TextLayout& layout) {
  if (!layout.valid || layout.glyphs.empty()) return;
  auto* face = static_cast<FontFace*>(layout.face);
  Affine m = layout.LocalToDocument();
  cairo_matrix_t saved;
  cairo_get_matrix(cr, &saved);
  cairo_matrix_t local{m.a, m.b, m.c, m.d, m.e, m.f};
  cairo_transform(cr, &local);
  if (layout.underline || layout.strikeOut) {
    double x0 = layout.shift, w = layout.advance;
    if (layout.underline)
      cairo_rectangle(cr, x0, layout.underlinePosition - layout.underlineThickness / 2, w,
                      layout.underlineThickness);
    if (layout.strikeOut)
      cairo_rectangle(cr, x0, layout.strikePosition - layout.strikeThickness / 2, w,
                      layout.strikeThickness);
  }
  cairo_scale(cr, 1, -1);  // glyph space runs y down
  std::vector<cairo_glyph_t> glyphs(layout.glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    glyphs[i] = cairo_glyph_t{layout.glyphs[i], layout.shift + layout.glyphX[i], 0};
  {
    std::lock_guard guard(Fonts().lock);
    cairo_set_font_face(cr, face->cairoFace);
    cairo_set_font_size(cr, layout.size);
    cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
  cairo_set_matrix(cr, &saved);
}

}  // namespace VectorKernel::detail
