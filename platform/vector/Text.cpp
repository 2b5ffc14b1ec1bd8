// Text: fonts through fontconfig and FreeType, one layout shared by drawing, bounds and outlines.
// The records' text places glyphs one after another by their unhinted advances; text pieces that
// ask for it are shaped through HarfBuzz (ligatures, marks, joining forms, right to left).
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <shared_mutex>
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
  double superscriptOffset = 0, subscriptOffset = 0;   // font units, both positive
  std::unordered_map<std::uint32_t, double> advances;  // glyph index -> font units
  // Glyph index -> its outline's control box (font units); none: the glyph has no outline.
  std::unordered_map<std::uint32_t, std::optional<FT_BBox>> controlBoxes;
  // Character -> its glyph and that glyph's advance (font units), as the records' layout asks.
  std::unordered_map<char32_t, std::pair<std::uint32_t, double>> characters;
  std::string file;
  int index = 0;
  hb_font_t* shaper = nullptr;  // made when first shaped with, scaled to font units
};

// What one request (family, weight, slant) resolved to.
struct ResolvedFont {
  // Null when neither the requested family nor sans-serif led to a file that FreeType could open.
  FontFace* face = nullptr;
  bool familyAvailable = false;  // the family is installed as named, or is generic
};

// A request as the font record spells it: found again without composing its family's name.
struct RequestId {
  std::array<char16_t, kFaceNameChars> name{};
  int weight = 0, width = 0;
  bool italic = false;
  bool operator==(const RequestId&) const = default;
};

struct RequestIdHash {
  std::size_t operator()(const RequestId& id) const {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (char16_t unit : id.name) {
      if (unit == 0) break;
      mix(unit);
    }
    mix(static_cast<std::uint64_t>(id.weight) << 20 | static_cast<std::uint64_t>(id.width) << 1 |
        (id.italic ? 1u : 0u));
    return static_cast<std::size_t>(h);
  }
};

// Faces are resolved once per request and kept for the module's life (never destroyed, so
// that nothing depends on the order of static destruction). Whatever changes the cache or
// uses a FreeType face directly holds the lock alone; drawing threads that only find a face
// made already, shape with it (HarfBuzz fonts are safe to share) and draw through Cairo (which
// locks its faces itself) hold it shared, so that they do not wait for one another.
struct FontCache {
  std::shared_mutex lock;
  FT_Library library = nullptr;
  bool initialised = false;
  std::map<std::string, ResolvedFont> byRequest;
  std::unordered_map<RequestId, ResolvedFont, RequestIdHash> byRecord;  // byRequest, by record
  std::map<std::pair<std::string, int>, FontFace*> byFile;
  std::map<std::string, std::u16string> fallbacks;  // request and character -> family
  std::string defaultFile;                          // what a family fontconfig lacks gets
  bool defaultKnown = false;
};

FontCache& Fonts() {
  // Initialisation of a function-local static is thread-safe, so the first callers may arrive on
  // several threads before any lock exists to take.
  static FontCache* cache = new FontCache;
  return *cache;
}

// Builds the family name to ask fontconfig for. The bound on i matters because a name may fill the
// whole array with no terminating zero. An empty name, and the spelling "sansserif", become the
// generic "sans-serif".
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
  result->file = file;
  result->index = index;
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
  if (os2 && os2->ySuperscriptYOffset > 0) {
    result->superscriptOffset = os2->ySuperscriptYOffset;
    result->subscriptOffset = os2->ySubscriptYOffset > 0 ? os2->ySubscriptYOffset : 0;
  }
  cache.byFile[key] = result;
  return result;
}

// The OpenType weight of a font record: 0 stands for normal (400).
int RecordWeight(const FontRecord& font) {
  // The range ends at 1000 inclusive, so 1000 is kept while 0, negative values and 1001 become
  // 400.
  return font.weight > 0 && font.weight <= 1000 ? font.weight : 400;
}

// The width of a font record in percent of normal, as fontconfig counts widths (0: normal).
int RecordWidth(const FontRecord& font) {
  return font.width >= 50 && font.width <= 200 ? font.width : 0;
}

RequestId RequestIdOf(const FontRecord& font) {
  RequestId id;
  for (int i = 0; i < kFaceNameChars && font.faceName[i] != 0; ++i) id.name[i] = font.faceName[i];
  id.weight = RecordWeight(font);
  id.width = RecordWidth(font);
  id.italic = font.italic != 0;
  return id;
}

FcPattern* RequestPattern(const std::string& family, int weight, bool italic, int width = 0) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  if (!family.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  if (width > 0) FcPatternAddInteger(pattern, FC_WIDTH, width);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// Returns a copy because the string fontconfig hands out belongs to match and dies with it. An
// empty result means no file; index is then 0.
std::string PatternFile(FcPattern* match, int* index) {
  FcChar8* file = nullptr;
  *index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return {};
  FcPatternGetInteger(match, FC_INDEX, 0, index);
  return reinterpret_cast<const char*>(file);
}

// Generic names are compared without regard to case. They name a kind of font, so a match is
// accepted as available even though its own family name differs.
bool IsGenericFamily(const std::string& family) {
  static constexpr const char* kGeneric[] = {"sans-serif", "serif",   "monospace",
                                             "cursive",    "fantasy", "system-ui"};
  for (const char* generic : kGeneric)
    if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family.c_str()),
                           reinterpret_cast<const FcChar8*>(generic)) == 0)
      return true;
  return false;
}

// A font may list several family names, so n walks through them until one fits or fontconfig
// reports that there are no more.
bool MatchHasFamily(FcPattern* match, const std::string& family) {
  FcChar8* name = nullptr;
  for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n)
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
      return true;
  return false;
}

// The file fontconfig gives a family it does not know.
const std::string& DefaultFile(FontCache& cache) {
  if (cache.defaultKnown) return cache.defaultFile;
  // Set before the search so that a failed search is also remembered, as an empty file name, and
  // not repeated.
  cache.defaultKnown = true;
  FcPattern* pattern = RequestPattern("", 400, false);
  if (!pattern) return cache.defaultFile;
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return cache.defaultFile;
  int index = 0;
  cache.defaultFile = PatternFile(match, &index);
  FcPatternDestroy(match);
  return cache.defaultFile;
}

ResolvedFont MatchFace(FontCache& cache, const std::string& family, int weight, bool italic,
                       int width = 0) {
  ResolvedFont resolved;
  FcPattern* pattern = RequestPattern(family, weight, italic, width);
  if (!pattern) return resolved;
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return resolved;
  int index = 0;
  const std::string file = PatternFile(match, &index);
  if (!file.empty()) resolved.face = OpenFace(cache, file, index);
  // A family counts as installed when the match carries its name, or when fontconfig led it
  // somewhere else than to its default font (a metric alias such as Arial).
  resolved.familyAvailable = IsGenericFamily(family) || MatchHasFamily(match, family) ||
                             (!file.empty() && file != DefaultFile(cache));
  FcPatternDestroy(match);
  return resolved;
}

std::string RequestKey(const FontRecord& font, const std::string& family) {
  return family + "|" + std::to_string(RecordWeight(font)) + (font.italic ? "|i" : "|") +
         std::to_string(RecordWidth(font));
}

// Callers hold the cache lock.
bool InitialiseFonts(FontCache& cache) {
  if (!cache.initialised) {
    // Set before the attempt: a failed FreeType start is not retried, and later calls simply find
    // library null.
    cache.initialised = true;
    FcInit();
    if (FT_Init_FreeType(&cache.library) != 0) cache.library = nullptr;
  }
  return cache.library != nullptr;
}

// ResolveRequest by the family's name. Callers hold the cache lock.
ResolvedFont ResolveNamedRequest(FontCache& cache, const FontRecord& font) {
  const int weight = RecordWeight(font);
  const bool italic = font.italic != 0;
  std::string family = Utf8FaceName(font);
  std::string key = RequestKey(font, family);
  if (auto it = cache.byRequest.find(key); it != cache.byRequest.end()) return it->second;
  const int width = RecordWidth(font);
  ResolvedFont resolved = MatchFace(cache, family, weight, italic, width);
  if (!resolved.face && family != "sans-serif") {
    resolved.face = MatchFace(cache, "sans-serif", weight, italic, width).face;
    resolved.familyAvailable = false;
  }
  cache.byRequest[key] = resolved;
  return resolved;
}

// Callers hold the cache lock.
ResolvedFont ResolveRequest(const FontRecord& font) {
  FontCache& cache = Fonts();
  if (!InitialiseFonts(cache)) return {};
  const RequestId id = RequestIdOf(font);
  if (auto it = cache.byRecord.find(id); it != cache.byRecord.end()) return it->second;
  const ResolvedFont resolved = ResolveNamedRequest(cache, font);
  cache.byRecord.emplace(id, resolved);
  return resolved;
}

FontFace* ResolveFont(const FontRecord& font) { return ResolveRequest(font).face; }

// Returns the advance in font units, so one cached number serves every text size; callers multiply
// by size / unitsPerEm. A glyph that fails to load is cached with advance 0. The caller must hold
// the cache lock, as this changes both the map and the face's glyph slot.
double GlyphAdvance(FontFace& face, std::uint32_t glyph) {
  if (auto it = face.advances.find(glyph); it != face.advances.end()) return it->second;
  double advance = 0;
  // Cairo leaves the transform of its last drawing on the shared face; the metrics are the
  // font's own whatever it is.
  FT_Set_Transform(face.face, nullptr, nullptr);
  if (FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
    advance = face.face->glyph->metrics.horiAdvance;
  face.advances[glyph] = advance;
  return advance;
}

// The glyph of character `c` and its advance in font units. Callers hold the cache lock alone.
std::pair<std::uint32_t, double> CharacterGlyph(FontFace& face, char32_t c) {
  if (auto it = face.characters.find(c); it != face.characters.end()) return it->second;
  const std::uint32_t glyph = FT_Get_Char_Index(face.face, c);
  const std::pair<std::uint32_t, double> found{glyph, GlyphAdvance(face, glyph)};
  face.characters.emplace(c, found);
  return found;
}

// The face's shaper, read from its file on its own so that shaping never touches the FreeType
// face Cairo draws with. Callers hold the cache lock.
hb_font_t* ShaperOf(FontFace& face) {
  if (face.shaper) return face.shaper;
  hb_blob_t* blob = hb_blob_create_from_file(face.file.c_str());
  hb_face_t* shaperFace = hb_face_create(blob, static_cast<unsigned>(face.index));
  hb_blob_destroy(blob);
  face.shaper = hb_font_create(shaperFace);
  hb_face_destroy(shaperFace);
  const int units = static_cast<int>(face.unitsPerEm);
  hb_font_set_scale(face.shaper, units, units);
  hb_ot_font_set_funcs(face.shaper);
  return face.shaper;
}

struct ShapedGlyph {
  std::uint32_t glyph;
  std::uint32_t cluster;  // the UTF-16 unit its cluster starts at
  double advance, x, y;   // font units
};

std::vector<hb_feature_t> ParseFeatures(const std::string& features) {
  std::vector<hb_feature_t> out;
  for (std::size_t at = 0; at < features.size();) {
    std::size_t end = features.find(',', at);
    if (end == std::string::npos) end = features.size();
    hb_feature_t feature;
    if (end > at &&
        hb_feature_from_string(features.data() + at, static_cast<int>(end - at), &feature))
      out.push_back(feature);
    at = end + 1;
  }
  return out;
}

// Script runs: characters of the common and inherited scripts go with their neighbours.
std::vector<std::pair<std::size_t, hb_script_t>> ScriptRuns(const char16_t* text,
                                                            std::size_t length) {
  std::vector<std::pair<std::size_t, hb_script_t>> runs;
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  hb_script_t current = HB_SCRIPT_COMMON;
  for (std::size_t i = 0; i < length;) {
    const std::size_t at = i;
    const hb_script_t script = hb_unicode_script(unicode, utf::NextCodePoint(text, length, &i));
    if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN)
      continue;
    if (runs.empty()) {
      runs.emplace_back(0, script);
    } else if (script != current) {
      runs.emplace_back(at, script);
    }
    current = script;
  }
  if (runs.empty()) runs.emplace_back(0, HB_SCRIPT_LATIN);
  return runs;
}

// A shaping buffer of the calling thread's own, kept for its life: one per text costs more
// than the shaping of a short one.
hb_buffer_t* ThreadBuffer() {
  struct Owned {
    hb_buffer_t* buffer = hb_buffer_create();
    ~Owned() { hb_buffer_destroy(buffer); }
  };
  thread_local Owned owned;
  return owned.buffer;
}

// The glyphs of `text` in visual order, left to right. Callers hold the cache lock.
std::vector<ShapedGlyph> ShapeUnits(FontFace& face, const char16_t* text, std::size_t length,
                                    bool rightToLeft, const std::string& features,
                                    const std::string& language) {
  std::vector<ShapedGlyph> out;
  if (length == 0) return out;
  hb_font_t* font = ShaperOf(face);
  const std::vector<hb_feature_t> parsed = ParseFeatures(features);
  const auto runs = ScriptRuns(text, length);
  hb_buffer_t* buffer = ThreadBuffer();
  std::vector<std::vector<ShapedGlyph>> shaped(runs.size() > 1 ? runs.size() : 0);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::size_t start = runs[r].first;
    const std::size_t end = r + 1 < runs.size() ? runs[r + 1].first : length;
    // One run, the common case, goes straight out.
    std::vector<ShapedGlyph>& into = shaped.empty() ? out : shaped[r];
    hb_buffer_clear_contents(buffer);
    // The whole text is the context, so that joining continues across script runs.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text),
                        static_cast<int>(length), static_cast<unsigned>(start),
                        static_cast<int>(end - start));
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, runs[r].second);
    if (!language.empty())
      hb_buffer_set_language(buffer,
                             hb_language_from_string(language.c_str(), int(language.size())));
    hb_shape(font, buffer, parsed.data(), static_cast<unsigned>(parsed.size()));
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, nullptr);
    into.reserve(count);
    for (unsigned g = 0; g < count; ++g)
      into.push_back(ShapedGlyph{info[g].codepoint, info[g].cluster, double(position[g].x_advance),
                                 double(position[g].x_offset), double(position[g].y_offset)});
  }
  // Right to left, the last run is leftmost.
  for (std::size_t r = 0; r < shaped.size(); ++r) {
    const auto& run = shaped[rightToLeft ? shaped.size() - 1 - r : r];
    out.insert(out.end(), run.begin(), run.end());
  }
  return out;
}

// As ShapingFace, for a request resolved and shaped with before: null otherwise, and nothing
// is made. Callers hold the cache lock, shared or alone.
FontFace* KnownShapingFace(const FontRecord& font, double height, double* k) {
  const FontCache& cache = Fonts();
  if (!cache.initialised) return nullptr;
  const auto it = cache.byRecord.find(RequestIdOf(font));
  if (it == cache.byRecord.end() || !it->second.face || !it->second.face->shaper) return nullptr;
  const double size = std::isfinite(height) ? std::fabs(height) : 0;
  if (size == 0) return nullptr;
  *k = size / it->second.face->unitsPerEm;
  return it->second.face;
}

// The cache's face of `font` and the font-unit scale of em size `height`, or null.
FontFace* ShapingFace(const FontRecord& font, double height, double* k) {
  FontFace* face = ResolveRequest(font).face;
  const double size = std::isfinite(height) ? std::fabs(height) : 0;
  if (!face || size == 0) return nullptr;
  *k = size / face->unitsPerEm;
  return face;
}

}  // namespace

Affine TextLayout::LocalToDocument() const {
  // The rotation acts first, about the start of the baseline, and the translation then moves that
  // point to origin. In the other order the text would swing around the document's origin.
  return Compose(Translation(origin.x, origin.y), Rotation(escapementDegrees));
}

// The face's metrics at `k` layout units per font unit, with the font's decorations.
void SetFaceMetrics(FontFace& face, double k, const FontRecord& font, TextLayout* layout) {
  layout->face = &face;
  layout->valid = true;
  layout->ascent = face.ascent * k;
  layout->descent = face.descent * k;
  layout->underline = font.underline != 0;
  layout->strikeOut = font.strikeOut != 0;
  layout->underlinePosition = face.underlinePosition * k;
  layout->underlineThickness = face.underlineThickness * k;
  layout->strikePosition = face.strikePosition * k;
  layout->strikeThickness = face.strikeThickness * k;
}

// The line's advance `x`; a line of only spaces keeps its full advance as its ink.
void EndLine(double x, bool seenInk, TextLayout* layout) {
  layout->advance = x;
  if (!seenInk) {
    layout->inkStart = 0;
    layout->inkEnd = x;
  }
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
  const double k = layout.size / face->unitsPerEm;
  SetFaceMetrics(*face, k, font, &layout);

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
    const auto [glyph, advance] = CharacterGlyph(*face, c);
    layout.glyphs.push_back(glyph);
    layout.glyphX.push_back(x);
    x += advance * k;
    if (!space) layout.inkEnd = x;
  }
  EndLine(x, seenInk, &layout);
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

static void ShapeIntoLayout(FontFace& face, double k, const char16_t* text, std::size_t length,
                            const FontRecord& font, std::int32_t flags, const std::string& features,
                            const std::string& language, TextLayout& layout);

TextLayout ShapedTextLayout(const char16_t* text, std::size_t length, double height,
                            const FontRecord& font, std::int32_t flags, const std::string& features,
                            const std::string& language) {
  TextLayout layout;
  layout.size = std::isfinite(height) ? std::fabs(height) : 0;
  FontCache& cache = Fonts();
  double k = 0;
  {
    // Mostly the face is known: shaped without waiting for other drawing threads.
    std::shared_lock reader(cache.lock);
    if (FontFace* face = KnownShapingFace(font, height, &k)) {
      ShapeIntoLayout(*face, k, text, length, font, flags, features, language, layout);
      return layout;
    }
  }
  std::lock_guard guard(cache.lock);
  FontFace* face = ShapingFace(font, height, &k);
  if (!face) return layout;
  ShapeIntoLayout(*face, k, text, length, font, flags, features, language, layout);
  return layout;
}

// ShapedTextLayout with its face. Callers hold the cache lock, shared or alone, and the face's
// shaper is made already when the lock is shared.
static void ShapeIntoLayout(FontFace& face, double k, const char16_t* text, std::size_t length,
                            const FontRecord& font, std::int32_t flags, const std::string& features,
                            const std::string& language, TextLayout& layout) {
  SetFaceMetrics(face, k, font, &layout);
  const auto glyphs =
      ShapeUnits(face, text, length, (flags & kTextPieceRightToLeft) != 0, features, language);
  double x = 0;
  bool seenInk = false;
  for (const ShapedGlyph& g : glyphs) {
    const bool space = g.cluster < length && text[g.cluster] == u' ';
    if (!space && !seenInk) {
      layout.inkStart = x;
      seenInk = true;
    }
    layout.glyphs.push_back(g.glyph);
    layout.glyphX.push_back(x + g.x * k);
    layout.glyphY.push_back(g.y * k);
    x += g.advance * k;
    if (!space) layout.inkEnd = x;
  }
  EndLine(x, seenInk, &layout);
}

}  // namespace VectorKernel::detail

namespace VectorKernel {
namespace {
// The face's metrics at `k` layout units per font unit.
void SetMeasuredMetrics(const detail::FontFace& face, double k, TextMetrics* metrics) {
  metrics->ascent = face.ascent * k;
  metrics->descent = face.descent * k;
  metrics->underlinePosition = face.underlinePosition * k;
  metrics->underlineThickness = face.underlineThickness * k;
  metrics->strikePosition = face.strikePosition * k;
  metrics->strikeThickness = face.strikeThickness * k;
  metrics->superscriptOffset = face.superscriptOffset * k;
  metrics->subscriptOffset = face.subscriptOffset * k;
}

// The glyphs' advance down a column and the first one's vertical origin (TextMetrics). A font
// without vertical metrics gives the shaper's own stand-ins; zeros become the em height and the
// ascent. Callers hold the cache lock.
void MeasureVertically(detail::FontFace& face, const std::vector<detail::ShapedGlyph>& glyphs,
                       double k, TextMetrics* metrics) {
  hb_font_t* shaper = detail::ShaperOf(face);
  for (const detail::ShapedGlyph& g : glyphs) {
    const double advance = -static_cast<double>(hb_font_get_glyph_v_advance(shaper, g.glyph));
    metrics->verticalAdvance += (advance > 0 ? advance : face.unitsPerEm) * k;
  }
  hb_position_t x = 0, y = 0;
  const bool known = hb_font_get_glyph_v_origin(shaper, glyphs[0].glyph, &x, &y) != 0;
  metrics->verticalOrigin = known && y > 0 ? y * k : face.ascent * k;
}
}  // namespace

std::int32_t MeasureShapedText(const char16_t* text, std::int32_t length, double height,
                               const FontRecord* font, std::int32_t flags, const char* features,
                               const char* language, double* advances, std::uint8_t* clusterStarts,
                               TextMetrics* metrics) {
  if (!font || !metrics || length < 0 || (length > 0 && !text)) return ERROR_INV_PARAMETER;
  *metrics = TextMetrics{};
  const auto units = static_cast<std::size_t>(length);
  for (std::size_t i = 0; i < units; ++i) {
    if (advances) advances[i] = 0;
    if (clusterStarts) clusterStarts[i] = 0;
  }
  detail::FontCache& cache = detail::Fonts();
  std::lock_guard guard(cache.lock);
  const detail::ResolvedFont resolved = detail::ResolveRequest(*font);
  metrics->familyAvailable = resolved.familyAvailable ? 1 : 0;
  double k = 0;
  detail::FontFace* face = detail::ShapingFace(*font, height, &k);
  if (!face) return SUCCESS;
  SetMeasuredMetrics(*face, k, metrics);
  const auto glyphs = detail::ShapeUnits(*face, text, units, (flags & kTextPieceRightToLeft) != 0,
                                         features ? features : "", language ? language : "");
  for (const detail::ShapedGlyph& g : glyphs) {
    if (g.glyph == 0) ++metrics->missingGlyphs;
    const double advance = g.advance * k;
    if (advances && g.cluster < units) advances[g.cluster] += advance;
    if (clusterStarts && g.cluster < units) clusterStarts[g.cluster] = 1;
    metrics->advance += advance;
  }
  if ((flags & kTextMeasureVertical) && !glyphs.empty())
    MeasureVertically(*face, glyphs, k, metrics);
  return SUCCESS;
}

std::int32_t MeasureText(const char16_t* text, std::int32_t length, double height,
                         const FontRecord* font, double* advances, TextMetrics* metrics) {
  if (!font || !metrics || length < 0 || (length > 0 && !text)) return ERROR_INV_PARAMETER;
  *metrics = TextMetrics{};
  const auto units = static_cast<std::size_t>(length);
  if (advances)
    for (std::size_t i = 0; i < units; ++i) advances[i] = 0;
  const double size = std::isfinite(height) ? std::fabs(height) : 0;
  detail::FontCache& cache = detail::Fonts();
  std::lock_guard guard(cache.lock);
  const detail::ResolvedFont resolved = detail::ResolveRequest(*font);
  metrics->familyAvailable = resolved.familyAvailable ? 1 : 0;
  detail::FontFace* face = resolved.face;
  if (!face || size == 0) return SUCCESS;
  const double k = size / face->unitsPerEm;
  SetMeasuredMetrics(*face, k, metrics);
  for (std::size_t i = 0; i < units;) {
    const std::size_t at = i;
    char32_t c = utf::NextCodePoint(text, units, &i);
    if (c == u'\t') c = u' ';
    if (c < 0x20 || c == 0x7F) continue;  // not drawn, as in LayoutText
    const auto [glyph, fontUnits] = detail::CharacterGlyph(*face, c);
    if (glyph == 0) ++metrics->missingGlyphs;
    const double advance = fontUnits * k;
    if (advances) advances[at] = advance;
    metrics->advance += advance;
  }
  return SUCCESS;
}

// Gives the kerning of one pair at the given height, negative when the pair moves closer. Without
// a face, at size 0, or in a font without kerning data, it succeeds with 0.
std::int32_t MeasureKerning(const FontRecord* font, double height, char32_t left, char32_t right,
                            double* kerning) {
  if (!font || !kerning) return ERROR_INV_PARAMETER;
  *kerning = 0;
  const double size = std::isfinite(height) ? std::fabs(height) : 0;
  detail::FontCache& cache = detail::Fonts();
  std::lock_guard guard(cache.lock);
  detail::FontFace* face = detail::ResolveRequest(*font).face;
  if (!face || size == 0 || !FT_HAS_KERNING(face->face)) return SUCCESS;
  FT_Vector delta{};
  // Unscaled kerning is in font units: -80 at size 12.5 with 1000 units per em gives -1.
  if (FT_Get_Kerning(face->face, FT_Get_Char_Index(face->face, left),
                     FT_Get_Char_Index(face->face, right), FT_KERNING_UNSCALED, &delta) == 0)
    *kerning = static_cast<double>(delta.x) * size / face->unitsPerEm;
  return SUCCESS;
}

// Finds a family that has the character c, trying fonts in fontconfig's order of closeness to the
// request. The buffer must hold kFaceNameChars units including the terminator. When nothing fits
// it holds an empty string and the result is ERROR_NOT_HANDLED.
std::int32_t FindFallbackFamily(const FontRecord* font, char32_t c, char16_t* family) {
  if (!font || !family) return ERROR_INV_PARAMETER;
  family[0] = 0;
  detail::FontCache& cache = detail::Fonts();
  std::lock_guard guard(cache.lock);
  if (!detail::InitialiseFonts(cache)) return ERROR_NOT_HANDLED;
  const std::string requested = detail::Utf8FaceName(*font);
  // The character is added as a decimal number, so plain Arial and the letter A give
  // "Arial|400||65".
  const std::string key = detail::RequestKey(*font, requested) + "|" + std::to_string(c);
  auto it = cache.fallbacks.find(key);
  if (it == cache.fallbacks.end()) {
    std::u16string found;
    FcPattern* pattern =
        detail::RequestPattern(requested, detail::RecordWeight(*font), font->italic != 0);
    FcResult result;
    FcFontSet* set = pattern ? FcFontSort(nullptr, pattern, FcTrue, nullptr, &result) : nullptr;
    for (int n = 0; set && n < set->nfont && found.empty(); ++n) {
      FcCharSet* chars = nullptr;
      FcChar8* name = nullptr;
      if (FcPatternGetCharSet(set->fonts[n], FC_CHARSET, 0, &chars) != FcResultMatch ||
          !FcCharSetHasChar(chars, c))
        continue;
      // The name must be copied into found before the set is destroyed, since it points into the
      // set's patterns.
      if (FcPatternGetString(set->fonts[n], FC_FAMILY, 0, &name) == FcResultMatch)
        found = utf::Utf8ToUtf16(reinterpret_cast<const char*>(name));
    }
    if (set) FcFontSetDestroy(set);
    if (pattern) FcPatternDestroy(pattern);
    // A name that would leave no room for the terminating zero is dropped whole, since a shortened
    // one could name another family. The empty string is cached and marks a miss for later calls.
    if (found.size() >= static_cast<std::size_t>(kFaceNameChars)) found.clear();
    it = cache.fallbacks.emplace(key, found).first;
  }
  if (it->second.empty()) return ERROR_NOT_HANDLED;
  std::copy(it->second.begin(), it->second.end(), family);
  family[it->second.size()] = 0;
  return SUCCESS;
}

}  // namespace VectorKernel

namespace VectorKernel::detail {

// Adds all four corners after rotation, because a turned rectangle reaches further than two
// opposite corners show. The width covers the ink only, while the height is the font's full ascent
// and descent. An invalid layout yields just its origin.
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

// Carries state between FreeType's outline callbacks, which receive one segment at a time. last
// stays in font units because SinkConic needs the untransformed start point of its curve.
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
  // FreeType announces the start of a contour but not its end, so each move closes the one before
  // it; TextOutline closes the last.
  sink->Close();
  sink->out->Move(sink->Map(to));
  sink->last = {double(to->x), double(to->y)};
  sink->open = true;
  // Zero tells FT_Outline_Decompose to carry on; any other value would stop it.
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
  // Raises a quadratic curve to a cubic of the same shape by going two thirds of the way from each
  // end to the control point. From (0,0) through control (3,3) to (6,0), the cubic controls are
  // (2,2) and (4,2).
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
  // A position of 10 and a thickness of 4 give a bar from 8 to 12.
  double y0 = position - thickness / 2, y1 = position + thickness / 2;
  out.Move(m.Apply({x0, y0}));
  out.Line(m.Apply({x1, y0}));
  out.Line(m.Apply({x1, y1}));
  out.Line(m.Apply({x0, y1}));
  out.CloseFigure();
}

// The outlines of the layout's glyphs in document units, from the font's own units (so at any
// size); false when no glyph has one (spaces only).
bool GlyphOutlines(const TextLayout& layout, Outline& out) {
  bool blank = true;
  auto* face = static_cast<FontFace*>(layout.face);
  FontCache& cache = Fonts();
  std::lock_guard guard(cache.lock);
  Affine local = layout.LocalToDocument();
  double k = layout.size / face->unitsPerEm;
  FT_Outline_Funcs funcs{SinkMove, SinkLine, SinkConic, SinkCubic, 0, 0};
  for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
    FT_Set_Transform(face->face, nullptr, nullptr);  // see GlyphAdvance
    if (FT_Load_Glyph(face->face, layout.glyphs[i], FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
      continue;
    FT_GlyphSlot slot = face->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) continue;
    blank = false;
    const double y = i < layout.glyphY.size() ? layout.glyphY[i] : 0;
    OutlineSink sink{&out, Compose(local, Affine{k, 0, 0, k, layout.shift + layout.glyphX[i], y})};
    FT_Outline_Decompose(&slot->outline, &funcs, &sink);
    sink.Close();
  }
  return !blank;
}

// FreeType holds sizes of at most 65535 pixels to the em; asked for more, the scaled font Cairo
// makes fails, and Cairo 1.16 does not free what it had made of it. An em this many device
// pixels tall or more is drawn from the glyphs' outlines instead.
constexpr double kLargestCairoEm = 32768;

// True when the em of `size` under the context's current matrix is too large for a Cairo font.
bool EmTooLargeForCairo(cairo_t* cr, double size) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double a = m.xx * size, b = m.yx * size, c = m.xy * size, d = m.yy * size;
  // The matrix's largest singular value: its largest stretch of any direction.
  const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
  const double largest = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
  return !(largest < kLargestCairoEm);
}

}  // namespace

void TextOutline(const TextLayout& layout, Outline& out) {
  if (!layout.valid || layout.inkEnd <= layout.inkStart) return;
  if (!GlyphOutlines(layout, out)) return;  // spaces only: no outline, no bars either
  const Affine local = layout.LocalToDocument();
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
  if (layout.underline || layout.strikeOut || layout.overline) {
    double x0 = layout.shift, w = layout.advance;
    if (layout.overline)
      cairo_rectangle(cr, x0, layout.ascent - layout.underlineThickness, w,
                      layout.underlineThickness);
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
    glyphs[i] = cairo_glyph_t{layout.glyphs[i], layout.shift + layout.glyphX[i],
                              i < layout.glyphY.size() ? -layout.glyphY[i] : 0};
  if (EmTooLargeForCairo(cr, layout.size)) {
    cairo_set_matrix(cr, &saved);  // the outlines are in document units
    Outline outline;
    GlyphOutlines(layout, outline);
    EmitPoints(cr, outline.points.data(), outline.types.data(), outline.points.size());
  } else {
    std::shared_lock guard(Fonts().lock);  // Cairo locks the FreeType face while it reads it
    cairo_set_font_face(cr, face->cairoFace);
    cairo_set_font_size(cr, layout.size);
    cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
  cairo_set_matrix(cr, &saved);
}

namespace {

// The control box of `glyph`'s unscaled outline, or none when it has no outline (a bitmap glyph,
// or one that fails to load). It holds the outline, and so the glyph path Cairo makes of it.
std::optional<FT_BBox> GlyphControlBox(FontFace& face, std::uint32_t glyph) {
  FontCache& cache = Fonts();
  {
    std::shared_lock reader(cache.lock);
    if (auto it = face.controlBoxes.find(glyph); it != face.controlBoxes.end()) return it->second;
  }
  std::lock_guard guard(cache.lock);
  std::optional<FT_BBox> box;
  FT_Set_Transform(face.face, nullptr, nullptr);  // see GlyphAdvance
  if (FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0 &&
      face.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    box.emplace(FT_BBox{1, 1, 0, 0});  // min above max: no points, nothing drawn
    if (face.face->glyph->outline.n_points > 0)
      FT_Outline_Get_CBox(&face.face->glyph->outline, &*box);
  }
  face.controlBoxes.emplace(glyph, box);
  return box;
}

void AddRectangle(Box& box, double x, double y, double width, double height) {
  box.Add(Vec2{x, y});
  box.Add(Vec2{x + width, y + height});
}

}  // namespace

bool AddTextControlBox(const TextLayout& layout, const Affine& toDevice, Box& box) {
  if (!layout.valid || layout.glyphs.empty()) return true;  // AppendTextPath adds nothing
  auto* face = static_cast<FontFace*>(layout.face);
  const double k = layout.size / face->unitsPerEm;
  Box local;  // the text's local space, y up, as AppendTextPath lays it out
  for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
    const std::optional<FT_BBox> glyph = GlyphControlBox(*face, layout.glyphs[i]);
    if (!glyph) return false;
    if (glyph->xMin > glyph->xMax) continue;  // no points: nothing drawn
    const double x = layout.shift + layout.glyphX[i];
    const double y = i < layout.glyphY.size() ? layout.glyphY[i] : 0;
    local.Add(Vec2{x + glyph->xMin * k, y + glyph->yMin * k});
    local.Add(Vec2{x + glyph->xMax * k, y + glyph->yMax * k});
  }
  const double x0 = layout.shift, w = layout.advance;
  if (layout.overline)
    AddRectangle(local, x0, layout.ascent - layout.underlineThickness, w,
                 layout.underlineThickness);
  if (layout.underline)
    AddRectangle(local, x0, layout.underlinePosition - layout.underlineThickness / 2, w,
                 layout.underlineThickness);
  if (layout.strikeOut)
    AddRectangle(local, x0, layout.strikePosition - layout.strikeThickness / 2, w,
                 layout.strikeThickness);
  if (local.empty) return true;
  Box device = TransformedBox(local, Compose(toDevice, layout.LocalToDocument()));
  device.minX -= 1;
  device.minY -= 1;
  device.maxX += 1;
  device.maxY += 1;
  box.Add(device);
  return true;
}

namespace {

// Moves each glyph by the kerning of the pairs before it, as MeasureKerning gives them.
void KernLayout(TextLayout& layout) {
  auto* face = static_cast<FontFace*>(layout.face);
  std::lock_guard guard(Fonts().lock);
  if (!FT_HAS_KERNING(face->face)) return;
  const double k = layout.size / face->unitsPerEm;
  double shift = 0;
  for (std::size_t i = 1; i < layout.glyphs.size(); ++i) {
    FT_Vector delta{};
    if (FT_Get_Kerning(face->face, layout.glyphs[i - 1], layout.glyphs[i], FT_KERNING_UNSCALED,
                       &delta) == 0)
      shift += static_cast<double>(delta.x) * k;
    layout.glyphX[i] += shift;
  }
  layout.advance += shift;
  layout.inkEnd += shift;
}

TextLayout LayOutPiece(const StoredTextPiece& piece) {
  FontRecord font = piece.font;
  font.escapement = 0;
  const bool shaped = (piece.flags & kTextPieceShaped) != 0;
  TextLayout layout =
      shaped ? ShapedTextLayout(piece.text.data(), piece.text.size(), piece.height, font,
                                piece.flags, piece.features, piece.language)
             : LayoutText(piece.text.data(), piece.text.size(), piece.height, 0, font, Vec2{0, 0});
  layout.overline = (piece.flags & kTextPieceOverline) != 0;
  if (layout.valid && !shaped && (piece.flags & kTextPieceKerned)) KernLayout(layout);
  return layout;
}

}  // namespace

// Drawing threads share the pieces; the first one to need a piece's glyphs lays them out.
struct PieceLayout {
  std::once_flag once;
  TextLayout layout;
};

std::shared_ptr<PieceLayout> NewPieceLayout() { return std::make_shared<PieceLayout>(); }

const TextLayout& LaidOutPiece(const StoredTextPiece& piece) {
  PieceLayout& cache = *piece.laidOut;
  std::call_once(cache.once, [&] { cache.layout = LayOutPiece(piece); });
  return cache.layout;
}

void AppendTextPieces(cairo_t* cr, const std::vector<StoredTextPiece>& pieces) {
  for (const StoredTextPiece& piece : pieces) {
    const TextLayout& layout = LaidOutPiece(piece);
    if (!layout.valid) continue;
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    const Affine& m = piece.matrix;
    if (m.Determinant() != 0) {
      cairo_matrix_t local{m.a, m.b, m.c, m.d, m.e, m.f};
      cairo_transform(cr, &local);
      AppendTextPath(cr, layout);
    }
    cairo_set_matrix(cr, &saved);
  }
}

bool AddTextPiecesControlBox(const std::vector<StoredTextPiece>& pieces, const Affine& toDevice,
                             Box& box) {
  for (const StoredTextPiece& piece : pieces) {
    const TextLayout& layout = LaidOutPiece(piece);
    if (!layout.valid || piece.matrix.Determinant() == 0) continue;  // as AppendTextPieces
    if (!AddTextControlBox(layout, Compose(toDevice, piece.matrix), box)) return false;
  }
  return true;
}

}  // namespace VectorKernel::detail
