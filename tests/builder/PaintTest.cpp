// Paint as browsers paint it, under lenient reading and full drawing: color and currentColor,
// inherit, stop colours, paint server fallbacks, radial defaults in user space.
#include <gtest/gtest.h>

#include <string>

#include "WholeLoad.h"

namespace {

using svgtest::LenientFullDrawingOptions;
using svgtest::LoadedDocument;
using svgtest::ObjectCopy;

// The first drawn object of `body` (in a 100 by 100 root), read leniently with full drawing.
ObjectCopy FirstDrawn(const std::string& body, const std::string& root = "") {
  LoadedDocument doc(svgtest::SvgDocument(body, "width=\"100\" height=\"100\" " + root), true,
                     LenientFullDrawingOptions());
  EXPECT_EQ(doc.result(), SUCCESS) << body;
  for (const ObjectCopy& o : doc.Drawn())
    if (o.hasExtension) return o;
  ADD_FAILURE() << "nothing drawn for " << body;
  return ObjectCopy{};
}

constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kLime = 0x00FF00, kBlack = 0;
constexpr std::uint32_t kGreen = 0x008000, kOrange = 0x00A5FF;

struct BrushCase {
  const char* root;  // attributes of the root
  const char* body;
  std::uint32_t colour;
};

void ExpectSolidBrushes(const BrushCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const BrushCase& c = cases[i];
    const ObjectCopy o = FirstDrawn(c.body, c.root);
    EXPECT_EQ(o.extension.brush.style, VectorKernel::kBrushSolid) << c.root << c.body;
    EXPECT_EQ(o.extension.brush.colour, c.colour) << c.root << c.body;
  }
}

TEST(Paint, CurrentColorIsTheElementsColor) {
  const BrushCase cases[] = {
      // Icon sets: the root's fill, or children's fill, names currentColor; color is black.
      {"fill=\"currentColor\"", "<path d=\"M2 0h12v16H2z\"/>", kBlack},
      {"fill=\"none\"", "<path fill=\"currentColor\" d=\"M2 0h12v16H2z\"/>", kBlack},
      {"fill=\"currentColor\" color=\"blue\"", "<path d=\"M2 0h12v16H2z\"/>", kBlue},
      // Not the inherited fill.
      {"", "<g fill=\"red\"><path fill=\"currentColor\" d=\"M2 0h12v16H2z\"/></g>", kBlack},
      {"",
       "<g fill=\"red\" color=\"lime\"><rect fill=\"currentColor\" width=\"5\" height=\"5\"/></g>",
       kLime},
      // color in a style attribute and a sheet, and inherited from there.
      {"", "<rect style=\"color:orange;fill:currentColor\" width=\"5\" height=\"5\"/>", kOrange},
      {"",
       "<style>.c{color:green}</style><g class=\"c\"><rect fill=\"currentColor\" width=\"5\" "
       "height=\"5\"/></g>",
       kGreen},
      // A use's copy takes the use's color.
      {"",
       "<defs><rect id=\"r\" fill=\"currentColor\" width=\"5\" height=\"5\"/></defs>"
       "<use xlink:href=\"#r\" color=\"red\"/>",
       kRed},
  };
  ExpectSolidBrushes(cases, std::size(cases));
}

TEST(Paint, CurrentColorInStrokesAndStops) {
  const ObjectCopy stroke =
      FirstDrawn("<g color=\"blue\" stroke=\"red\"><line x2=\"9\" stroke=\"currentColor\"/></g>");
  EXPECT_EQ(stroke.extension.pen.colour, kBlue);
  // A stop's currentColor is the stop's color, inherited from its gradient, not the shape's.
  const ObjectCopy stop = FirstDrawn(
      "<linearGradient id=\"g\" color=\"lime\"><stop offset=\"0\" stop-color=\"currentColor\"/>"
      "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
      "<rect width=\"5\" height=\"5\" fill=\"url(#g)\" color=\"red\"/>");
  ASSERT_EQ(stop.fillStops.size(), 2u);
  EXPECT_EQ(stop.fillStops[0].colour, kLime);
}

TEST(Paint, InheritTakesTheParentsValue) {
  const BrushCase cases[] = {
      {"", "<g fill=\"lime\"><rect style=\"fill:inherit\" width=\"5\" height=\"5\"/></g>", kLime},
      {"",
       "<style>rect{fill:inherit}</style><g fill=\"lime\"><rect fill=\"red\" width=\"5\" "
       "height=\"5\"/></g>",
       kLime},
      {"", "<g fill=\"lime\"><rect fill=\"inherit\" width=\"5\" height=\"5\"/></g>", kLime},
      {"", "<g fill=\"lime\"><rect fill=\" INHERIT \" width=\"5\" height=\"5\"/></g>", kLime},
      // At the root: the initial value.
      {"style=\"fill:inherit\"", "<rect width=\"5\" height=\"5\"/>", kBlack},
      {"",
       "<g color=\"blue\"><rect color=\"red\" style=\"color:inherit\" fill=\"currentColor\" "
       "width=\"5\" height=\"5\"/></g>",
       kBlue},
  };
  ExpectSolidBrushes(cases, std::size(cases));
  // Not inherited: opacity takes the parent's own.
  const ObjectCopy o = FirstDrawn(
      "<g opacity=\"0.5\"><rect style=\"opacity:inherit\" width=\"5\" height=\"5\"/></g>");
  EXPECT_NEAR(static_cast<double>(o.extension.opacity), 0.5, 1e-6);
  // stroke-width inherits as a length.
  const ObjectCopy w = FirstDrawn(
      "<g stroke=\"red\" stroke-width=\"7\"><line x2=\"9\" stroke-width=\"inherit\"/></g>");
  EXPECT_NEAR(static_cast<double>(w.extension.pen.width), 7, 1e-9);
}

TEST(Paint, StopColoursAreNotInherited) {
  struct Case {
    const char* gradient;   // attributes of the gradient
    const char* firstStop;  // attributes of its first stop
    std::uint32_t colour;
    double alpha;
  } cases[] = {
      {"stop-color=\"lime\"", "stop-color=\"inherit\"", kLime, 1},
      {"style=\"stop-color:lime\"", "style=\"stop-color:inherit\"", kLime, 1},
      {"stop-opacity=\"0.5\"", "stop-color=\"red\" stop-opacity=\"inherit\"", kRed, 0.5},
      // The gradient gives none: its initial black.
      {"", "stop-color=\"inherit\"", kBlack, 1},
      // A stop without stop-color is black and opaque, whatever its ancestors say.
      {"stop-color=\"lime\" stop-opacity=\"0.5\"", "", kBlack, 1},
  };
  for (const Case& c : cases) {
    const std::string body = std::string("<g stop-color=\"red\"><linearGradient id=\"g\" ") +
                             c.gradient + "><stop offset=\"0\" " + c.firstStop +
                             "/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient></g>"
                             "<rect width=\"5\" height=\"5\" fill=\"url(#g)\"/>";
    const ObjectCopy o = FirstDrawn(body);
    ASSERT_EQ(o.fillStops.size(), 2u) << body;
    EXPECT_EQ(o.fillStops[0].colour, c.colour) << body;
    EXPECT_NEAR(o.fillStops[0].alpha, c.alpha, 1e-6) << body;
  }
}

TEST(Paint, ReferencesToNoPaintServerTakeTheirFallback) {
  struct Case {
    const char* body;
    std::int32_t style;
    std::uint32_t colour;
  } cases[] = {
      {"<rect width=\"5\" height=\"5\" fill=\"url(#missing) lime\"/>", VectorKernel::kBrushSolid,
       kLime},
      {"<rect width=\"5\" height=\"5\" style=\"fill: url(#missing) #0000ff\"/>",
       VectorKernel::kBrushSolid, kBlue},
      {"<rect width=\"5\" height=\"5\" fill=\"url(#missing) currentColor\" color=\"red\"/>",
       VectorKernel::kBrushSolid, kRed},
      // Without a fallback, or with none, nothing is painted.
      {"<rect width=\"5\" height=\"5\" fill=\"url(#missing)\" stroke=\"red\"/>",
       VectorKernel::kBrushHollow, kBlack},
      {"<rect width=\"5\" height=\"5\" fill=\"url(#missing) none\" stroke=\"red\"/>",
       VectorKernel::kBrushHollow, kBlack},
  };
  for (const auto& c : cases) {
    const ObjectCopy o = FirstDrawn(c.body);
    EXPECT_EQ(o.extension.brush.style, c.style) << c.body;
    if (c.style == VectorKernel::kBrushSolid) {
      EXPECT_EQ(o.extension.brush.colour, c.colour) << c.body;
    }
  }
  // A resolvable reference ignores its fallback; spaces inside the parentheses are read.
  const char* stops =
      "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
      "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>";
  for (const char* fill : {"url(#g) lime", "url(  #g  )", "URL( #g)"}) {
    const ObjectCopy o =
        FirstDrawn(std::string(stops) + "<rect width=\"5\" height=\"5\" fill=\"" + fill + "\"/>");
    EXPECT_TRUE(o.hasFillGradient) << fill;
  }
}

TEST(Paint, RadialCentreDefaultsToHalfTheViewportInUserSpace) {
  const ObjectCopy o = FirstDrawn(
      "<radialGradient id=\"r\" gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\"/>"
      "<stop offset=\"1\" stop-color=\"white\"/></radialGradient>"
      "<rect width=\"100\" height=\"100\" fill=\"url(#r)\"/>");
  ASSERT_TRUE(o.hasFillGradient);
  const VectorKernel::GradientPaint& g = o.fillGradient;
  for (double v : {g.cx, g.cy, g.fx, g.fy, g.r}) EXPECT_NEAR(v, 50, 1e-9);
  // In bounding-box units the centre stays half the box.
  const ObjectCopy box = FirstDrawn(
      "<radialGradient id=\"r\"><stop offset=\"0\"/><stop offset=\"1\" stop-color=\"white\"/>"
      "</radialGradient><rect width=\"10\" height=\"10\" fill=\"url(#r)\"/>");
  EXPECT_NEAR(static_cast<double>(box.fillGradient.cx), 0.5, 1e-9);
}

}  // namespace

namespace {

// The alpha of a CSS colour multiplies into the opacity of the fill, the stroke or the stop that
// takes it, currentColor's from the element's color; without full drawing nothing takes it.
TEST(Paint, ColourAlphaMultipliesIntoTheOpacities) {
  struct Case {
    const char* body;
    std::uint32_t colour;
    double fillAlpha, strokeAlpha;
  } cases[] = {
      {"<rect width=\"9\" height=\"9\" fill=\"rgba(255,0,0,0.5)\" fill-opacity=\"0.5\"/>", kRed,
       0.25, 1},
      {"<rect width=\"9\" height=\"9\" fill=\"#00ff0080\" stroke=\"hsl(240 100% 50% / 40%)\"/>",
       kLime, 0x80 / 255.0, 0.4},
      {"<g color=\"rgb(0 0 255 / .5)\"><rect width=\"9\" height=\"9\" fill=\"currentColor\" "
       "stroke=\"currentColor\" stroke-opacity=\"0.5\"/></g>",
       kBlue, 0.5, 0.25},
      {"<rect width=\"9\" height=\"9\" style=\"fill:#f008\" fill=\"blue\"/>", kRed, 0x88 / 255.0,
       1},
      {"<g fill=\"rgba(0,0,255,.5)\"><rect width=\"9\" height=\"9\"/></g>", kBlue, 0.5, 1},
      {"<g fill=\"rgba(0,0,255,.5)\"><rect width=\"9\" height=\"9\" fill=\"red\"/></g>", kRed, 1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const ObjectCopy o = FirstDrawn(c.body);
    EXPECT_EQ(o.extension.brush.colour, c.colour);
    EXPECT_NEAR(o.extension.brush.alpha, c.fillAlpha, 1e-6);
    EXPECT_NEAR(o.extension.pen.alpha, c.strokeAlpha, 1e-6);
  }
}

TEST(Paint, StopsTakeTheAlphaOfTheirColours) {
  const ObjectCopy o = FirstDrawn(
      "<linearGradient id=\"g\" color=\"rgba(0,0,255,0.5)\">"
      "<stop offset=\"0\" stop-color=\"rgba(255,0,0,0.5)\" stop-opacity=\"0.5\"/>"
      "<stop offset=\"0.5\" stop-color=\"transparent\"/>"
      "<stop offset=\"1\" stop-color=\"currentColor\"/></linearGradient>"
      "<rect width=\"9\" height=\"9\" fill=\"url(#g)\"/>");
  ASSERT_EQ(o.fillStops.size(), 3u);
  EXPECT_EQ(o.fillStops[0].colour, kRed);
  EXPECT_NEAR(o.fillStops[0].alpha, 0.25, 1e-6);
  EXPECT_EQ(o.fillStops[1].colour, kBlack);
  EXPECT_EQ(o.fillStops[1].alpha, 0);
  EXPECT_EQ(o.fillStops[2].colour, kBlue);
  EXPECT_NEAR(o.fillStops[2].alpha, 0.5, 1e-6);
}

// A colour without alpha draws nothing also where the records hold no alpha.
TEST(Paint, TransparentColoursPaintNothingWithoutFullDrawing) {
  FilterOptions lenient{};
  lenient.flags = kOptionLenient;
  for (const char* fill : {"transparent", "rgba(255,0,0,0)", "#ff000000"}) {
    SCOPED_TRACE(fill);
    LoadedDocument doc(svgtest::SvgDocument("<rect width=\"9\" height=\"9\" fill=\"" +
                                                std::string(fill) + "\" stroke=\"blue\"/>",
                                            "width=\"100\" height=\"100\""),
                       true, &lenient);
    ASSERT_EQ(doc.result(), SUCCESS);
    ASSERT_EQ(doc.Drawn().size(), 1u);
    EXPECT_EQ(doc.Drawn()[0].brush.style, VectorKernel::kBrushHollow);
  }
}

}  // namespace

namespace {

// fr, the focal radius, reaches the kernel's gradient as given, in user space or as a share of
// the box, inherited through href like the other lengths; the specified reading does not read it.
TEST(Paint, FocalRadiusOfRadialGradients) {
  struct Case {
    const char* gradients;
    double fr;
  } cases[] = {
      {"<radialGradient id=\"g\" fr=\"0.25\">", 0.25},
      {"<radialGradient id=\"g\" fr=\"20%\">", 0.2},
      {"<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" fr=\"10%\">", 10},
      {"<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" r=\"40\" fr=\"10\">", 10},
      {"<radialGradient id=\"g\">", 0},
      {"<radialGradient id=\"g\" fr=\"-3\">", 0},
      {"<radialGradient id=\"base\" fr=\"0.3\"/><radialGradient id=\"g\" href=\"#base\">", 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gradients);
    const ObjectCopy o = FirstDrawn(std::string(c.gradients) +
                                    "<stop offset=\"0\" stop-color=\"red\"/>"
                                    "<stop offset=\"1\" stop-color=\"blue\"/></radialGradient>"
                                    "<rect width=\"50\" height=\"50\" fill=\"url(#g)\"/>");
    ASSERT_TRUE(o.hasFillGradient);
    EXPECT_NEAR(o.fillGradient.fr, c.fr, 1e-9);
  }
}

}  // namespace

namespace {

// The x of a gradient's start (t = 0) and end (t = 1) along a horizontal linear gradient of
// bounding-box units, in the object's turned-over space.
struct GradientEnds {
  double start, end;
};
GradientEnds EndsOf(const VectorKernel::GradientPaint& g) {
  const double* m = g.matrix;
  return {m[0] * g.x1 + m[2] * g.y1 + m[4], m[0] * g.x2 + m[2] * g.y2 + m[4]};
}

double LeftOf(const ObjectCopy& o) {
  double x = o.first.x < o.second.x ? o.first.x : o.second.x;
  for (const VectorKernel::Point& p : o.points) x = p.x < x ? p.x : x;
  return x;
}

// A context paint that names a gradient spans the context element's box, in its user space:
// the use's box around both bars (not each bar's own), the marked line's box under each marker.
TEST(Paint, ContextPaintServersSpanTheContextElementsBox) {
  const std::string gradient =
      "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
      "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>";
  struct Case {
    const char* body;
    double start, end;  // of every object's gradient
  } cases[] = {
      {"<defs><g id=\"bars\"><rect width=\"30\" height=\"10\" fill=\"context-fill\"/>"
       "<rect x=\"50\" width=\"30\" height=\"10\" fill=\"context-fill\"/></g></defs>"
       "<use href=\"#bars\" x=\"10\" y=\"5\" fill=\"url(#g)\"/>",
       10, 90},
      // Turned by the use's transform: the use's user space, scaled twice.
      {"<defs><g id=\"bars\"><rect width=\"30\" height=\"10\" fill=\"context-fill\"/>"
       "<rect x=\"50\" width=\"30\" height=\"10\" fill=\"context-fill\"/></g></defs>"
       "<use href=\"#bars\" x=\"5\" transform=\"scale(0.5)\" fill=\"url(#g)\"/>",
       2.5, 42.5},
      {"<marker id=\"m\" markerUnits=\"userSpaceOnUse\" markerWidth=\"4\" markerHeight=\"4\" "
       "refX=\"2\" refY=\"2\"><rect width=\"4\" height=\"4\" fill=\"context-stroke\"/></marker>"
       "<path d=\"M10,10 H60 V40\" fill=\"none\" stroke=\"url(#g)\" marker-start=\"url(#m)\" "
       "marker-end=\"url(#m)\"/>",
       10, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    LoadedDocument doc(svgtest::SvgDocument(gradient + c.body, "width=\"100\" height=\"100\""),
                       true, LenientFullDrawingOptions());
    ASSERT_EQ(doc.result(), SUCCESS);
    std::size_t painted = 0;
    for (const ObjectCopy& o : doc.Drawn()) {
      if (!o.hasFillGradient) continue;
      ++painted;
      const GradientEnds ends = EndsOf(o.fillGradient);
      EXPECT_NEAR(ends.start, c.start, 1e-6) << "object at x " << LeftOf(o);
      EXPECT_NEAR(ends.end, c.end, 1e-6) << "object at x " << LeftOf(o);
    }
    EXPECT_EQ(painted, 2u);
  }
}

}  // namespace
