#pragma once
// The SVG writer: an output buffer that also owns the output file, writes the fixed frame of every
// saved file (declaration, document type, banner, root element, hatch patterns) and one element
// per vector object. Coordinates handed to the element writers are already in output pixels.
#include <cstddef>
#include <cstdint>

#include "ImagingKernel.h"
#include "writer/OutputBuffer.h"

namespace svg {

inline constexpr int kWriterPathChars = 264;

struct OutputPoint {
  double x;
  double y;
};

struct OutputRect {
  double left;
  double top;
  double right;
  double bottom;
};

inline constexpr std::int32_t kLineCapNone = 0;
inline constexpr std::int32_t kLineCapButt = 1;
inline constexpr std::int32_t kLineCapSquare = 3;
inline constexpr std::int32_t kLineJoinNone = 0;
inline constexpr std::int32_t kLineJoinMiter = 1;
inline constexpr std::int32_t kLineJoinBevel = 3;
inline constexpr std::size_t kMaxDashes = 6;

inline constexpr std::int32_t kLineCapRound = 2;  // written only for extended strokes
inline constexpr std::int32_t kLineJoinRound = 2;

struct StrokeSettings {
  std::int32_t on;
  std::uint32_t colour;  // red in the low byte
  double width;
  std::int32_t lineCap;   // kLineCap*
  std::int32_t lineJoin;  // kLineJoin*
  std::int32_t dashArray[kMaxDashes];
  std::int32_t dashCount;
  // Beyond the pen record (full drawing), written only when `extended` is set: the width as it
  // is, the caps and joins always, the opacity, miter limit and real dashes, and a gradient.
  std::int32_t extended;
  double opacity;
  double miterLimit;
  double dashOffset;
  const double* dashes;  // replacing dashArray, in the unit of the pen's width before dashScale
  std::int32_t realDashCount;
  double dashScale;      // output length per dash unit
  const char* gradient;  // id of a paint (gradient or pattern) written before the element, or null
};

inline constexpr std::int32_t kFillRuleNone = 0;
inline constexpr std::int32_t kFillRuleEvenOdd = 2;

struct FillSettings {
  std::int32_t on;
  std::uint32_t colour;
  const char* patternName;  // one of the hatch pattern ids, or null
  std::int32_t fillRule;    // kFillRule*
  // Beyond the brush record (full drawing), written only when `extended` is set.
  std::int32_t extended;
  double opacity;
  const char* gradient;  // id of a paint (gradient or pattern) written before the element, or null
};

// A gradient in output coordinates, for full drawing.
struct GradientStopSettings {
  double offset;
  std::uint32_t colour;
  double opacity;
};

struct GradientSettings {
  bool radial;
  std::int32_t spread;       // 0 pad, 1 reflect, 2 repeat
  double x1, y1, x2, y2;     // linear
  double cx, cy, r, fx, fy;  // radial
  double matrix[6];          // gradientTransform: gradient space to output coordinates
  const GradientStopSettings* stops;
  std::size_t stopCount;
  double fr;  // radial: the focal radius, written when above 0
};

// A pattern tile, for full drawing: the tile's rectangle in pattern space, which `matrix` maps to
// output coordinates (the patternTransform).
struct PatternSettings {
  double x, y, width, height;
  double matrix[6];
};

// The page of a document, for full drawing: the root's size and the output area it shows.
struct PageSettings {
  double width;
  double height;
  OutputRect viewBox;  // in output coordinates
};

inline constexpr std::size_t kFamilyChars = 32;  // at most 31 characters and the NUL

struct FontSettings {
  char16_t family[kFamilyChars];  // escaped when written, so any character survives
  std::int32_t size;
  std::int32_t rotation;  // whole degrees, clockwise on the page as SVG turns
  std::int32_t underline;
  std::int32_t italic;
  std::int32_t weightCode;  // 0, or 5 to 13 for the weights 100 to 900
  std::int32_t width;       // 0, or the face's width in percent of normal (50 to 200)
  double rotationX;         // the point the text turns about: its own position
  double rotationY;
};

enum class PathCommand : std::uint8_t { kMove, kLine, kCurve, kClose };

// The six hatch patterns written into every file, in their order.
inline constexpr const char* kHatchPatternNames[6] = {
    "brushDiagForward", "brushDiagBack", "brushHorz", "brushVert", "brushCross", "brushDiagCross"};

class SVGWriter : public OutputBuffer {
 public:
  SVGWriter();
  ~SVGWriter();

  // Buffer of 1024 bytes growing by 500, indentation on, no file.
  [[nodiscard]] std::int32_t Create();

  // Opens a new file for the text (ImagingKernel::OpenFileReplacing on `fullPath`) and writes the
  // declaration, document type and banner. The target itself is replaced only by CloseFrame,
  // after a complete write, so a failed save leaves any previous file as it was. ERROR_FILE_OPEN
  // when no file can be created or the target is refused.
  [[nodiscard]] std::int32_t OpenFrame(const char16_t* fullPath);
  // Writes the whole buffer and commits the new file over the target. ERROR_FILE_WRITE (the new
  // file removed, the target untouched) when any of that fails; ERROR_NO_MEMORY, without touching
  // the target, when the buffer lost text.
  [[nodiscard]] std::int32_t CloseFrame();
  // Drops the new file without touching the target.
  void DiscardFrame();

  const char16_t* FileName() const { return fileName_; }

  // The frame, attribute, text and image emitters below only append to the buffer: like its own
  // emitters they leave a failure in LostText(), which CloseFrame reports. The element writers
  // also refuse arguments, so their results must be looked at.

  // --- Frame ---
  std::int32_t WriteSvgStart(const OutputRect* rect);
  // The root with the page's width, height and viewBox (stretched exactly onto the size).
  std::int32_t WriteSvgStart(const PageSettings& page);
  std::int32_t WriteSvgEnd();
  std::int32_t WriteDefsStart();
  std::int32_t WriteDefsEnd();
  std::int32_t WriteHatchPatterns();

  // --- Attributes ---
  std::int32_t WriteFill(const FillSettings& fill);
  std::int32_t WriteStroke(const StrokeSettings& stroke);
  std::int32_t WriteFont(const FontSettings& font);
  std::int32_t WriteTextAnchor(std::int32_t alignment);

  // --- Elements ---
  [[nodiscard]] std::int32_t WritePolygon(const OutputPoint* points, std::size_t count,
                                          const FillSettings& fill, const StrokeSettings& stroke);
  [[nodiscard]] std::int32_t WritePolyline(const OutputPoint* points, std::size_t count,
                                           const StrokeSettings& stroke);
  [[nodiscard]] std::int32_t WriteLine(const OutputPoint& from, const OutputPoint& to,
                                       const StrokeSettings& stroke);
  [[nodiscard]] std::int32_t WriteEllipse(const OutputPoint& centre, double rx, double ry,
                                          const FillSettings& fill, const StrokeSettings& stroke);
  [[nodiscard]] std::int32_t WriteCircle(const OutputPoint& centre, double r,
                                         const FillSettings* fill, const StrokeSettings& stroke);
  // Each move and line takes one point, each curve three, a close none, in order.
  [[nodiscard]] std::int32_t WritePath(const OutputPoint* points, const PathCommand* commands,
                                       std::size_t count, const FillSettings& fill,
                                       const StrokeSettings& stroke);
  [[nodiscard]] std::int32_t WriteRect(const OutputRect& rect, const FillSettings& fill,
                                       const StrokeSettings& stroke);
  std::int32_t WriteTextStart(const OutputPoint& position, std::int32_t alignment,
                              const FontSettings& font, const FillSettings& fill,
                              const StrokeSettings& stroke);
  std::int32_t WriteTextEnd();

  // --- Full drawing ---
  // A gradient inside a defs element of its own, placed before the element that uses it.
  std::int32_t WriteGradient(const char* id, const GradientSettings& gradient);
  // A pattern inside a defs element of its own, placed before the element that uses it: its
  // start tag, and its end.
  std::int32_t WritePatternStart(const char* id, const PatternSettings& pattern);
  std::int32_t WritePatternEnd();
  // A g element with an id and a transform (either may be null), and its end.
  std::int32_t WriteGroupStart(const char* id, const double* transform);
  std::int32_t WriteGroupEnd();
  // The start of a text element for a laid-out text piece, spaces kept as written, ended by
  // WriteTextEnd. `matrix` maps its text space (y down, baseline at the origin) to the output:
  // written as x and y when its linear part is the identity, else as a transform. `fontSize`
  // replaces the font's whole size; a `decoration` keyword is written instead of its underline.
  // A `rightToLeft` piece is written to be drawn right to left from its end at the position;
  // an `upright` one as a column whose top middle is the position. `shaping` gives the
  // shaper's features (written as font-feature-settings) and the language (lang, xml:lang).
  struct TextShaping {
    const char* features = nullptr;  // "liga=0,-kern,smcp" or null
    const char* language = nullptr;  // a BCP 47 tag or null
    bool rightToLeft = false;
    bool upright = false;
  };
  std::int32_t WriteTextPieceStart(const double (&matrix)[6], double fontSize,
                                   const FontSettings& font, const char* decoration,
                                   const FillSettings& fill, const StrokeSettings& stroke,
                                   const TextShaping& shaping);
  void WriteFeatureSettings(const char* features, bool upright);
  // A g element drawn with `opacity`, and its end.
  std::int32_t WriteOpacityGroupStart(double opacity);
  std::int32_t WriteOpacityGroupEnd();

  // --- Images ---
  // How full drawing shows a bitmap in its rectangle, written on the image element when given:
  // its preserveAspectRatio value, and image-rendering optimizeSpeed for nearest pixels.
  struct ImageLook {
    const char* aspect;  // null: not written
    bool nearest;
  };
  std::int32_t WriteEmbeddedImage(const char* name, const OutputRect& rect, const char* base64,
                                  std::size_t length, const ImageLook* look = nullptr);
  std::int32_t WriteUse(const char* name);
  std::int32_t WriteFileImageStart(const OutputRect& rect, const char16_t* reference,
                                   const ImageLook* look = nullptr);
  std::int32_t WriteDesc(const char16_t* text);
  std::int32_t WriteFileImageEnd();
  // `name="matrix(a b c d e f)" `, eight digits after the point.
  std::int32_t WriteMatrix(const char* name, const double* matrix);  // six values

 private:
  std::int32_t WriteUrl(const char* id);
  std::int32_t WriteExtendedStroke(const StrokeSettings& stroke);
  void WritePoints(const OutputPoint* points, std::size_t count);
  void WriteImageLook(const ImageLook* look);

  std::int32_t open_ = 0;
  ImagingKernel::FileHandle file_ = ImagingKernel::kInvalidFile;
  char16_t fileName_[kWriterPathChars] = {};
};

}  // namespace svg
