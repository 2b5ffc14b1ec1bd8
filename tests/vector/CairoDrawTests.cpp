// Drawing onto a caller's Cairo context (VectorCairo.h): the same pixels as the raster calls,
// vector surfaces, the caller's state left as found, and refused arguments.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "VectorCairo.h"
#include "VectorFixtures.h"

namespace vktest {
namespace {

// A drawing that goes through most of the drawing path: a gradient, a hatch fixed to the device,
// a dashed pen, an object inside the union of two clip paths (drawn through a group and a mask),
// text and a group instance.
class Sampler {
 public:
  Sampler() {
    vk::RectDesc frame = Rect(P(0, 0), P(200, 120), Hollow());
    doc_.Add(&frame);
    vk::RectDesc shaded =
        Rect(P(5, 5), P(120, 60), Gradient(kRed, kBlue, 0), MakePen(kBlack, 3, vk::kPenDash));
    doc_.Add(&shaded);
    vk::EllipseDesc hatched =
        Ellipse(P(150, 40), 40, 30, MakeBrush(kGreen, vk::kBrushHatched, vk::kHatchCross));
    doc_.Add(&hatched);
    vk::ClipState mark{};
    EXPECT_EQ(vk::GetClipState(doc_.get(), &mark), SUCCESS);
    AddClip(P(20, 70), P(60, 110));
    AddClip(P(50, 90), P(90, 118));
    EXPECT_EQ(vk::SetClipState(doc_.get(), &mark), SUCCESS);
    vk::CircleDesc clipped = Circle(P(55, 88), 30, MakeBrush(kRed), MakePen(kBlue, 2));
    doc_.Add(&clipped);
    vk::ClipState end{};
    EXPECT_EQ(vk::GetClipState(doc_.get(), &end), SUCCESS);
    EXPECT_EQ(vk::SetClipState(doc_.get(), &end), SUCCESS);
    const std::u16string text = u"Cairo";  // the description points into it until added
    vk::TextDesc label = Text(text, P(110, 80), 24);
    doc_.Add(&label);
    vk::GroupRef group = doc_.AddGroup();
    vk::RectDesc member = Rect(P(160, 90), P(195, 115), MakeBrush(kBlue), MakePen(kRed, 1));
    doc_.AddToGroup(group, &member);
    doc_.AddInstance(group);
    EXPECT_EQ(vk::ResetView(doc_.get(), 0), SUCCESS);
  }
  Doc& doc() { return doc_; }

 private:
  void AddClip(vk::Point a, vk::Point b) {
    clips_.emplace_back();
    MakeRectPath(clips_.back(), a, b, vk::kAttrClipPath);
    doc_.Add(&clips_.back().desc);
  }
  Doc doc_;
  std::vector<RectPath> clips_;
};

// An image surface that destroys itself, its pixels readable row by row.
class Image {
 public:
  Image(cairo_format_t format, int width, int height, std::uint32_t fill)
      : surface_(cairo_image_surface_create(format, width, height)) {
    cairo_surface_flush(surface_);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Row(y)[x] = fill;
    cairo_surface_mark_dirty(surface_);
  }
  ~Image() { cairo_surface_destroy(surface_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  cairo_surface_t* get() { return surface_; }
  int width() { return cairo_image_surface_get_width(surface_); }
  int height() { return cairo_image_surface_get_height(surface_); }
  std::uint32_t* Row(int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                            y * cairo_image_surface_get_stride(surface_));
  }
  std::uint32_t At(int x, int y) { return Row(y)[x]; }
  ImagingKernel::PixelView View() {
    return ImagingKernel::PixelView{
        Row(0), width(), height(), cairo_image_surface_get_stride(surface_),
        cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32};
  }
  bool AllAre(std::uint32_t pixel) {
    cairo_surface_flush(surface_);
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        if (At(x, y) != pixel) return false;
    return true;
  }
  // The first pixel that differs from `other`'s, as "x, y"; empty when all are the same.
  std::string FirstDifference(Image& other) {
    cairo_surface_flush(surface_);
    cairo_surface_flush(other.surface_);
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        if (At(x, y) != other.At(x, y)) return std::to_string(x) + ", " + std::to_string(y);
    return {};
  }

 private:
  cairo_surface_t* surface_;
};

std::int32_t Draw(cairo_surface_t* surface, Doc& doc, double width, double height,
                  std::int32_t flags = 0) {
  cairo_t* cr = cairo_create(surface);
  const vk::DrawTarget target{width, height, flags, nullptr};
  const std::int32_t result = vk::DrawToCairo(cr, doc.get(), &target);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return result;
}

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFF;

struct RasterCase {
  const char* name;
  cairo_format_t format;
  int width, height;
  RECT viewport;               // the document's; empty: the whole target
  std::uint32_t rasterGround;  // what RenderToPixels draws onto
  std::int32_t flags;          // for DrawToCairo, drawing onto a transparent surface
  std::int32_t renderOption;
};

// One context on the whole image draws what the raster call draws band by band, over several
// bands, with and without alpha, into a viewport of the document's and with the best
// antialiasing; the white background flag stands for the white the raster is drawn onto.
TEST(VectorCairoDraw, AnImageSurfaceGetsTheRasterCallsPixels) {
  const RasterCase cases[] = {
      {"rgb, one band", CAIRO_FORMAT_RGB24, 100, 30, {}, kOpaqueWhite, vk::kDrawWhiteBackground, 0},
      {"rgb, bands", CAIRO_FORMAT_RGB24, 203, 131, {}, kOpaqueWhite, vk::kDrawWhiteBackground, 0},
      {"argb, transparent", CAIRO_FORMAT_ARGB32, 150, 97, {}, 0, 0, 0},
      {"argb, white", CAIRO_FORMAT_ARGB32, 150, 97, {}, kOpaqueWhite, vk::kDrawWhiteBackground, 0},
      {"viewport", CAIRO_FORMAT_ARGB32, 160, 140, {13, 21, 141, 117}, 0, 0, 0},
      {"best antialiasing",
       CAIRO_FORMAT_RGB24,
       120,
       77,
       {},
       kOpaqueWhite,
       vk::kDrawWhiteBackground,
       1},
  };
  for (const RasterCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sampler sampler;
    vk::Document* document = sampler.doc().get();
    document->viewport = c.viewport;
    document->renderOption = c.renderOption;
    Image raster(c.format, c.width, c.height, c.rasterGround);
    const ImagingKernel::PixelView view = raster.View();
    ASSERT_EQ(vk::RenderToPixels(&view, document), SUCCESS);
    Image drawn(c.format, c.width, c.height, 0);
    ASSERT_EQ(Draw(drawn.get(), sampler.doc(), c.width, c.height, c.flags), SUCCESS);
    EXPECT_EQ(drawn.FirstDifference(raster), "");
    EXPECT_FALSE(drawn.AllAre(c.rasterGround));
  }
}

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

TEST(VectorCairoDraw, APdfSurfaceTakesTheDrawing) {
  Sampler sampler;
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendToString, &pdf, 300, 180);
  EXPECT_EQ(Draw(surface, sampler.doc(), 300, 180, vk::kDrawWhiteBackground), SUCCESS);
  cairo_surface_finish(surface);
  EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
}

struct Extents {
  double x, y, width, height;
};

Extents InkExtents(cairo_surface_t* recording) {
  Extents e{};
  cairo_recording_surface_ink_extents(recording, &e.x, &e.y, &e.width, &e.height);
  return e;
}

// The ink lands where the fit puts the drawn extent: 100 x 50 document units fitted into 200 x
// 200 at scale 2, centred, so rows 50 to 150; an unbounded surface shows nothing is drawn outside.
TEST(VectorCairoDraw, ARecordingSurfaceGetsInkOverTheDrawnArea) {
  Doc doc;
  vk::RectDesc lower = Rect(P(0, 0), P(60, 20), MakeBrush(kRed));
  vk::EllipseDesc upper = Ellipse(P(70, 35), 30, 15, MakeBrush(kBlue));
  doc.Add(&lower);
  doc.Add(&upper);
  ASSERT_EQ(vk::ResetView(doc.get(), 0), SUCCESS);
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  EXPECT_EQ(Draw(recording, doc, 200, 200), SUCCESS);
  EXPECT_EQ(cairo_surface_status(recording), CAIRO_STATUS_SUCCESS);
  const Extents ink = InkExtents(recording);
  EXPECT_NEAR(ink.x, 0, 1);
  EXPECT_NEAR(ink.y, 50, 1);
  EXPECT_NEAR(ink.width, 200, 1);
  EXPECT_NEAR(ink.height, 100, 1);

  // With the background flag the whole target is painted, and nothing beyond it.
  cairo_surface_t* painted = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  EXPECT_EQ(Draw(painted, doc, 200, 200, vk::kDrawWhiteBackground), SUCCESS);
  const Extents whole = InkExtents(painted);
  EXPECT_NEAR(whole.x, 0, 1e-9);
  EXPECT_NEAR(whole.y, 0, 1e-9);
  EXPECT_NEAR(whole.width, 200, 1e-9);
  EXPECT_NEAR(whole.height, 200, 1e-9);
  cairo_surface_destroy(painted);
  cairo_surface_destroy(recording);
}

// Replayed onto an image, what the recording surface kept is the raster calls' picture: the
// drawing asks nothing of the surface that only an image surface does.
TEST(VectorCairoDraw, ARecordingReplaysToTheRasterCallsPixels) {
  Sampler sampler;
  constexpr int kWidth = 180, kHeight = 111;
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  ASSERT_EQ(Draw(recording, sampler.doc(), kWidth, kHeight), SUCCESS);
  Image replayed(CAIRO_FORMAT_ARGB32, kWidth, kHeight, 0);
  cairo_t* cr = cairo_create(replayed.get());
  cairo_set_source_surface(cr, recording, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(recording);
  Image raster(CAIRO_FORMAT_ARGB32, kWidth, kHeight, 0);
  const ImagingKernel::PixelView view = raster.View();
  ASSERT_EQ(vk::RenderToPixels(&view, sampler.doc().get()), SUCCESS);
  EXPECT_EQ(replayed.FirstDifference(raster), "");
}

// What a caller set on its context before the call, to compare with after it.
struct CallersState {
  cairo_matrix_t matrix;
  double clip[4];
  double lineWidth, tolerance;
  cairo_antialias_t antialias;
  cairo_operator_t op;
  cairo_fill_rule_t fillRule;
  cairo_pattern_t* source;
  cairo_hint_style_t hintStyle;
  std::vector<cairo_path_data_t> path;
  double current[2];
  cairo_surface_t* target;
};

CallersState StateOf(cairo_t* cr) {
  CallersState s{};
  cairo_get_matrix(cr, &s.matrix);
  cairo_clip_extents(cr, &s.clip[0], &s.clip[1], &s.clip[2], &s.clip[3]);
  s.lineWidth = cairo_get_line_width(cr);
  s.tolerance = cairo_get_tolerance(cr);
  s.antialias = cairo_get_antialias(cr);
  s.op = cairo_get_operator(cr);
  s.fillRule = cairo_get_fill_rule(cr);
  s.source = cairo_get_source(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(cr, options);
  s.hintStyle = cairo_font_options_get_hint_style(options);
  cairo_font_options_destroy(options);
  cairo_path_t* path = cairo_copy_path(cr);
  s.path.assign(path->data, path->data + path->num_data);
  cairo_path_destroy(path);
  cairo_get_current_point(cr, &s.current[0], &s.current[1]);
  s.target = cairo_get_group_target(cr);
  return s;
}

void ExpectSameState(const CallersState& a, const CallersState& b) {
  EXPECT_EQ(std::memcmp(&a.matrix, &b.matrix, sizeof a.matrix), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.clip[i], b.clip[i]) << i;
  EXPECT_EQ(a.lineWidth, b.lineWidth);
  EXPECT_EQ(a.tolerance, b.tolerance);
  EXPECT_EQ(a.antialias, b.antialias);
  EXPECT_EQ(a.op, b.op);
  EXPECT_EQ(a.fillRule, b.fillRule);
  EXPECT_EQ(a.source, b.source);
  EXPECT_EQ(a.hintStyle, b.hintStyle);
  ASSERT_EQ(a.path.size(), b.path.size());
  for (std::size_t i = 0; i < a.path.size(); i += a.path[i].header.length) {
    ASSERT_EQ(a.path[i].header.type, b.path[i].header.type) << i;
    ASSERT_EQ(a.path[i].header.length, b.path[i].header.length) << i;
    for (int j = 1; j < a.path[i].header.length; ++j) {
      EXPECT_EQ(a.path[i + j].point.x, b.path[i + j].point.x) << i;
      EXPECT_EQ(a.path[i + j].point.y, b.path[i + j].point.y) << i;
    }
  }
  EXPECT_EQ(a.current[0], b.current[0]);
  EXPECT_EQ(a.current[1], b.current[1]);
  EXPECT_EQ(a.target, b.target);
}

// The caller's transform places the picture and its clip bounds it; the caller's operator,
// tolerance and antialiasing do not change it. Afterwards the context is as the caller left it,
// path and pushed group included. The picture is the one drawn into a viewport moved as the
// caller's transform moves it, under the same clip in device space.
TEST(VectorCairoDraw, TheCallersTransformAndClipApplyAndStayAsTheyWere) {
  constexpr int kWidth = 150, kHeight = 90, kDx = 24, kDy = 16;
  constexpr int kClipWidth = 100, kClipHeight = 70;  // in the caller's user space
  Sampler sampler;
  Image reference(CAIRO_FORMAT_ARGB32, kWidth + kDx + 10, kHeight + kDy + 10, 0);
  sampler.doc().get()->viewport = RECT{kDx, kDy, kDx + kWidth, kDy + kHeight};
  cairo_t* plain = cairo_create(reference.get());
  cairo_rectangle(plain, kDx, kDy, kClipWidth, kClipHeight);
  cairo_clip(plain);
  const vk::DrawTarget whole{kWidth + kDx + 10, kHeight + kDy + 10, 0, nullptr};
  ASSERT_EQ(vk::DrawToCairo(plain, sampler.doc().get(), &whole), SUCCESS);
  cairo_destroy(plain);
  cairo_surface_flush(reference.get());
  sampler.doc().get()->viewport = RECT{};

  Image moved(CAIRO_FORMAT_ARGB32, kWidth + kDx + 10, kHeight + kDy + 10, 0);
  cairo_t* cr = cairo_create(moved.get());
  cairo_translate(cr, kDx, kDy);
  cairo_rectangle(cr, 0, 0, kClipWidth, kClipHeight);
  cairo_clip(cr);
  cairo_push_group(cr);
  cairo_set_line_width(cr, 7);
  cairo_set_tolerance(cr, 0.3);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_move_to(cr, 3, 4);
  cairo_curve_to(cr, 10, 20, 30, 5, 40, 40);
  cairo_line_to(cr, 7, 9);
  const CallersState before = StateOf(cr);
  const vk::DrawTarget target{kWidth, kHeight, 0, nullptr};
  ASSERT_EQ(vk::DrawToCairo(cr, sampler.doc().get(), &target), SUCCESS);
  ExpectSameState(before, StateOf(cr));
  cairo_new_path(cr);
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_flush(moved.get());

  for (int y = 0; y < moved.height(); ++y) {
    for (int x = 0; x < moved.width(); ++x) {
      const int rx = x - kDx, ry = y - kDy;
      const bool inside = rx >= 0 && ry >= 0 && rx < kClipWidth && ry < kClipHeight;
      const std::uint32_t expected = inside ? reference.At(x, y) : 0;
      if (moved.At(x, y) != expected) {
        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << moved.At(x, y)
                      << " instead of " << expected;
        return;
      }
    }
  }
}

// Refused arguments draw nothing and leave the caller's context usable; a context already in
// error is refused before drawing.
TEST(VectorCairoDraw, RefusedArgumentsAndBrokenContextsGiveAResultAndDrawNothing) {
  Sampler sampler;
  vk::Document never{};  // never initialised: no document behind it
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const vk::DrawTarget good{40, 30, vk::kDrawWhiteBackground, nullptr};
  struct Case {
    const char* name;
    vk::Document* document;
    vk::DrawTarget target;
    bool nullTarget;
  };
  const Case cases[] = {
      {"null document", nullptr, good, false},
      {"uninitialised document", &never, good, false},
      {"null target", sampler.doc().get(), good, true},
      {"zero width", sampler.doc().get(), {0, 30, vk::kDrawWhiteBackground, nullptr}, false},
      {"negative height", sampler.doc().get(), {40, -1, vk::kDrawWhiteBackground, nullptr}, false},
      {"not a number", sampler.doc().get(), {nan, 30, vk::kDrawWhiteBackground, nullptr}, false},
      {"infinite", sampler.doc().get(), {40, inf, vk::kDrawWhiteBackground, nullptr}, false},
  };
  Image image(CAIRO_FORMAT_ARGB32, 40, 30, 0);
  cairo_t* cr = cairo_create(image.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vk::DrawToCairo(cr, c.document, c.nullTarget ? nullptr : &c.target),
              ERROR_INV_PARAMETER);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  }
  EXPECT_EQ(vk::DrawToCairo(nullptr, sampler.doc().get(), &good), ERROR_INV_PARAMETER);
  cairo_destroy(cr);
  cairo_surface_flush(image.get());
  EXPECT_EQ(image.At(20, 15), 0u);

  // A surface that could not be made, and a context the caller put in error.
  cairo_surface_t* broken = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, 10);
  ASSERT_NE(cairo_surface_status(broken), CAIRO_STATUS_SUCCESS);
  cairo_t* onBroken = cairo_create(broken);
  EXPECT_EQ(vk::DrawToCairo(onBroken, sampler.doc().get(), &good), ERROR_INV_PARAMETER);
  cairo_destroy(onBroken);
  cairo_surface_destroy(broken);
  cairo_t* misused = cairo_create(image.get());
  cairo_restore(misused);  // a restore without a save puts the context in error
  ASSERT_NE(cairo_status(misused), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(vk::DrawToCairo(misused, sampler.doc().get(), &good), ERROR_INV_PARAMETER);
  cairo_destroy(misused);
  cairo_surface_flush(image.get());
  EXPECT_EQ(image.At(20, 15), 0u);
}

// A finished surface takes no drawing: the context fails while drawing and the call says the
// surface was the wrong one to draw on.
TEST(VectorCairoDraw, AFinishedSurfaceIsRefused) {
  Sampler sampler;
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendToString, &pdf, 100, 100);
  cairo_surface_finish(surface);
  EXPECT_EQ(Draw(surface, sampler.doc(), 100, 100), ERROR_INV_PARAMETER);
  cairo_surface_destroy(surface);
}

// A deadline already past draws nothing, background included; one far off draws everything.
TEST(VectorCairoDraw, TheDeadlineStopsTheDrawing) {
  Sampler sampler;
  Image stopped(CAIRO_FORMAT_ARGB32, 60, 40, 0);
  const ImagingKernel::Deadline past{ImagingKernel::Deadline::Now() - 1};
  cairo_t* cr = cairo_create(stopped.get());
  const vk::DrawTarget late{60, 40, vk::kDrawWhiteBackground, &past};
  EXPECT_EQ(vk::DrawToCairo(cr, sampler.doc().get(), &late), ERROR_TIMEOUT);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_flush(stopped.get());
  EXPECT_EQ(stopped.At(30, 20), 0u);

  const ImagingKernel::Deadline later = ImagingKernel::Deadline::After(600000);
  Image drawn(CAIRO_FORMAT_ARGB32, 60, 40, 0), whole(CAIRO_FORMAT_ARGB32, 60, 40, 0);
  cr = cairo_create(drawn.get());
  const vk::DrawTarget inTime{60, 40, 0, &later};
  EXPECT_EQ(vk::DrawToCairo(cr, sampler.doc().get(), &inTime), SUCCESS);
  cairo_destroy(cr);
  ASSERT_EQ(Draw(whole.get(), sampler.doc(), 60, 40), SUCCESS);
  EXPECT_EQ(drawn.FirstDifference(whole), "");
}

// Text whose em is far more device pixels than a font size can hold (a caller's zoom of 2000
// on 40-unit text) is still drawn where it lies, and leaves nothing allocated behind (under the
// sanitizers the leak check at the end of the tests sees what Cairo keeps of a failed font).
TEST(VectorCairo, TextUnderAHugeZoomIsDrawnFromItsOutlines) {
  constexpr int kSide = 100;
  Doc doc;
  vk::RectDesc frame = Rect(P(0, 0), P(kSide, kSide), Hollow());
  doc.Add(&frame);
  const std::u16string text = u"H";
  vk::TextDesc label = Text(text, P(20, 30), 40);
  doc.Add(&label);
  // Unzoomed, the row through the middle of the H: its two stems and the gap between them.
  Image plain(CAIRO_FORMAT_RGB24, kSide, kSide, kOpaqueWhite);
  ASSERT_EQ(Draw(plain.get(), doc, kSide, kSide), SUCCESS);
  const int row = kSide - 30 - 8;  // document y 38, y down in the target
  std::vector<int> edges;          // where the row turns from white to ink or back
  for (int x = 1; x < kSide; ++x)
    if ((plain.At(x, row) == kOpaqueWhite) != (plain.At(x - 1, row) == kOpaqueWhite))
      edges.push_back(x);
  ASSERT_GE(edges.size(), 4u);
  const double stem = (edges[0] + edges[1]) / 2.0, gap = (edges[1] + edges[2]) / 2.0;
  for (const auto& [at, ink] : {std::pair{stem, true}, std::pair{gap, false}}) {
    Image zoomed(CAIRO_FORMAT_RGB24, kSide, kSide, 0);
    cairo_t* cr = cairo_create(zoomed.get());
    cairo_translate(cr, kSide / 2.0, kSide / 2.0);
    cairo_scale(cr, 2000, 2000);
    cairo_translate(cr, -at, -(row + 0.5));
    const vk::DrawTarget target{kSide, kSide, vk::kDrawWhiteBackground, nullptr};
    EXPECT_EQ(vk::DrawToCairo(cr, doc.get(), &target), SUCCESS);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    EXPECT_TRUE(zoomed.AllAre(ink ? 0xFF000000u : kOpaqueWhite)) << (ink ? "stem" : "gap");
  }
}

}  // namespace
}  // namespace vktest
