// The presentation block: defaults, the child's copy, and the property groups.
#include <gtest/gtest.h>

#include <string>

#include "ResultCodes.h"
#include "read/Presentation.h"

namespace {

// A block with its defaults, released at the end of the test.
struct Block : PresentationBlock {
  // The base is zeroed before InitPresentationBlock runs on it. EXPECT is used because an ASSERT
  // contains a return, which a constructor does not allow, so a failed setup is reported but the
  // test body still runs.
  Block() : PresentationBlock{} { EXPECT_EQ(InitPresentationBlock(this), SUCCESS); }
  // Strings and arrays that a test stores in the block are released here, so the test bodies need
  // no cleanup of their own.
  ~Block() { FreePresentationBlock(this); }
};

// Building a std::string from a null pointer is undefined, so a null becomes a visible marker that
// can be compared and printed.
std::string Text(const char* s) { return s ? s : "<none>"; }

TEST(PresentationBlock, DefaultsAndUnsetMarkers) {
  Block b;
  EXPECT_EQ(b.kerning.length.unit, kUnitPx);
  EXPECT_EQ(b.kerning.kind, 0);
  EXPECT_EQ(b.baselineShift.length.unit, kUnitPx);
  EXPECT_EQ(b.fontSize.unit, kUnitNone);
  // The default size is a bare 12 with no unit, unlike the px lengths around it.
  EXPECT_EQ(b.fontSize.value, 12);
  EXPECT_EQ(b.fontFamily, nullptr);
  // The kind tells whether a paint was given. The text cannot, because an unset fill already
  // carries "black" while an unset stroke has no text.
  EXPECT_EQ(b.fill.kind, kPaintUnset);
  EXPECT_EQ(b.fill.form, kColorFormName);
  EXPECT_EQ(Text(b.fill.text), "black");
  // Valid opacities run from 0 to 1, so -1 can mark "not given" without hiding a real value.
  EXPECT_EQ(b.fillOpacity, -1.0f);
  EXPECT_EQ(b.fillRule, kFillRuleUnset);
  EXPECT_EQ(b.stroke.kind, kPaintUnset);
  EXPECT_EQ(b.stroke.text, nullptr);
  EXPECT_EQ(b.strokeWidth.unit, kUnitPx);
  // A length has no kind of its own, so its percent field carries the unset marker as a further
  // value beside the ordinary ones.
  EXPECT_EQ(b.strokeWidth.percent, kLengthPercentUnset);
  EXPECT_EQ(b.strokeDashoffset.percent, kLengthPercentUnset);
  EXPECT_EQ(b.strokeOpacity, -1.0f);
  EXPECT_EQ(b.strokeMiterlimit, -1.0);
  EXPECT_EQ(b.strokeLinecap, kLinecapUnset);
  EXPECT_EQ(b.strokeLinejoin, kLinejoinUnset);
  EXPECT_EQ(b.strokeDasharray.kind, kDashUnset);
  EXPECT_EQ(b.marker.kind, kRefUnset);
  EXPECT_EQ(b.markerEnd.kind, kRefUnset);
  EXPECT_EQ(b.colorInterpolation, 1);
  EXPECT_EQ(b.display, kDisplayUnset);
  EXPECT_EQ(b.visibility, kVisibilityUnset);
  // The gradient stop fields start with usable values, opaque black, and not with an unset marker.
  EXPECT_EQ(b.stopOpacity, 1.0f);
  EXPECT_EQ(b.stopColor.kind, kStopColor);
  EXPECT_EQ(Text(b.stopColor.text), "black");
  EXPECT_EQ(b.top.kind, 0);
}

TEST(PresentationBlock, ChildCopyInheritsAllButFillAndStroke) {
  Block parent;
  // Each group gets its own mask, in which it notes the names it has seen. The four fill and
  // stroke calls can share one because their names differ.
  SeenMask fill = 0, font = 0, graphics = 0, markers = 0;
  ASSERT_EQ(GroupFillStroke(&parent, "fill", "red", 1.1, &fill), SUCCESS);
  ASSERT_EQ(GroupFillStroke(&parent, "stroke-width", "3", 1.1, &fill), SUCCESS);
  ASSERT_EQ(GroupFillStroke(&parent, "stroke-dasharray", "1 2", 1.1, &fill), SUCCESS);
  ASSERT_EQ(GroupFillStroke(&parent, "stroke-linecap", "round", 1.1, &fill), SUCCESS);
  ASSERT_EQ(GroupFont(&parent, "font-size", "20", 1.1, &font), SUCCESS);
  ASSERT_EQ(GroupFont(&parent, "font-family", " Arial ", 1.1, &font), SUCCESS);
  ASSERT_EQ(GroupGraphics(&parent, "display", "none", 1.1, &graphics), SUCCESS);
  ASSERT_EQ(GroupMarkers(&parent, "marker-end", "url(#m1)", 1.1, &markers), SUCCESS);

  PresentationBlock child{};
  // The child goes straight from zeroed memory to the parent's copy, without
  // InitPresentationBlock. That is why it is a plain PresentationBlock and is freed by hand below.
  ASSERT_EQ(InitPresentationFromParent(&child, &parent), SUCCESS);
  EXPECT_EQ(child.fill.kind, kPaintUnset);
  // A fresh block has "black" here. The child has no text at all, so code reading an inherited
  // block must cope with a null fill text even though the defaults supply one.
  EXPECT_EQ(child.fill.text, nullptr);
  EXPECT_EQ(child.strokeWidth.percent, kLengthPercentUnset);
  EXPECT_EQ(child.strokeDasharray.kind, kDashUnset);
  // The parent's "1 2" array stays with the parent alone. A shared pointer would be released twice
  // when both blocks are freed.
  EXPECT_EQ(child.strokeDasharray.lengths, nullptr);
  EXPECT_EQ(child.strokeLinecap, kLinecapUnset);
  EXPECT_EQ(child.fontSize.value, 20);
  // 16 is the number stored for the parent's "none".
  EXPECT_EQ(child.display, 16);
  EXPECT_EQ(child.markerEnd.kind, kRefGiven);
  ASSERT_NE(child.fontFamily, nullptr);
  EXPECT_NE(child.fontFamily, parent.fontFamily) << "strings are duplicated";
  // The parent was given " Arial " with spaces around it, so the value was trimmed when it was
  // stored, before the copy.
  EXPECT_EQ(Text(child.fontFamily), "Arial");
  EXPECT_EQ(Text(child.markerEnd.id), "m1");
  EXPECT_EQ(Text(child.stopColor.text), "black");
  // The child is freed first and the parent read afterwards, which would go wrong if the two
  // blocks shared the string.
  FreePresentationBlock(&child);
  EXPECT_EQ(Text(parent.fontFamily), "Arial");
}

// One attribute through one group: the result and what it stored.
struct GroupCase {
  PropertyGroupFn group;
  const char* name;
  const char* value;
  std::int32_t rc;
  // Reads the tested field back as text. The lambdas capture nothing, so they convert to this
  // plain function pointer and rows about different fields fit in one table.
  std::string (*stored)(const PresentationBlock&);
  const char* expected;
};

std::string Int(std::int32_t v) { return std::to_string(v); }
std::string Num(double v) {
  // std::to_string writes six decimals: 0.25 becomes "0.250000" and is cut to "0.25", while 4
  // becomes "4.000000", then "4.", then "4". The decimal point stops the cut, so 20 keeps its own
  // zero.
  std::string t = std::to_string(v);
  t.erase(t.find_last_not_of('0') + 1);
  if (t.back() == '.') t.pop_back();
  return t;
}
// Packs the three parts of a length into one string: "2px" reads as "2u3%0", that is value 2, unit
// number 3 and percent 0. An untouched stroke width reads as "0u3%2".
std::string Len(const LengthValue& l) {
  return Num(l.value) + "u" + Int(l.unit) + "%" + Int(l.percent);
}

TEST(PropertyGroups, ValuesAndRefusals) {
  // Refused rows also name an expected value, which pins what the block holds after the refusal.
  // For example "2 px" is not handled and leaves the stroke width at its default "0u3%2".
  const GroupCase cases[] = {
      {GroupFillStroke, "fill-rule", "EvenOdd", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.fillRule); }, "1"},
      {GroupFillStroke, "fill-rule", "even-odd", ERROR_BAD_VALUE,
       [](const PresentationBlock& b) { return Int(b.fillRule); }, "2"},
      {GroupFillStroke, "stroke-width", "2px", SUCCESS,
       [](const PresentationBlock& b) { return Len(b.strokeWidth); }, "2u3%0"},
      {GroupFillStroke, "stroke-width", "2 px", ERROR_NOT_HANDLED,
       [](const PresentationBlock& b) { return Len(b.strokeWidth); }, "0u3%2"},
      {GroupFillStroke, "fill-opacity", "0.25", SUCCESS,
       [](const PresentationBlock& b) { return Num(b.fillOpacity); }, "0.25"},
      {GroupFillStroke, "stroke-opacity", "1e-1", ERROR_BAD_VALUE,
       [](const PresentationBlock& b) { return Num(b.strokeOpacity); }, "-1"},
      {GroupFillStroke, "stroke-miterlimit", "4", SUCCESS,
       [](const PresentationBlock& b) { return Num(b.strokeMiterlimit); }, "4"},
      {GroupFillStroke, "stroke-dasharray", "5, 3 2", SUCCESS,
       [](const PresentationBlock& b) {
         // Gives "1:3" for "5, 3 2": the comma and the blanks both separate, and a comma followed
         // by a blank does not produce an empty fourth entry.
         return Int(b.strokeDasharray.kind) + ":" + Int(b.strokeDasharray.count);
       },
       "1:3"},
      {GroupFillStroke, "stroke-dasharray", " NONE", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.strokeDasharray.kind); }, "0"},
      {GroupFont, "font-weight", "600", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.fontWeight); }, "9"},
      {GroupFont, "font-weight", "550", ERROR_BAD_VALUE,
       [](const PresentationBlock& b) { return Int(b.fontWeight); }, "0"},
      {GroupFont, "font-size-adjust", "0.5", SUCCESS,
       [](const PresentationBlock& b) {
         return Num(b.fontSizeAdjust.value) + "k" + Int(b.fontSizeAdjust.kind);
       },
       "0.5k1"},
      {GroupText, "text-anchor", "normal", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.textAnchor); }, "0"},
      {GroupText, "text-anchor", "end", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.textAnchor); }, "2"},
      {GroupText, "word-spacing", "3mm", SUCCESS,
       [](const PresentationBlock& b) {
         // The value and the kind are stored separately, so a spacing of "3mm" must set both: 3
         // with unit number 7, and kind 1.
         return Len(b.wordSpacing.length) + "k" + Int(b.wordSpacing.kind);
       },
       "3u7%0k1"},
      {GroupText, "letter-spacing", "3mm", SUCCESS,  // the kind stays as it was
       [](const PresentationBlock& b) {
         return Len(b.letterSpacing.length) + "k" + Int(b.letterSpacing.kind);
       },
       "3u7%0k0"},
      {GroupText, "baseline-shift", "super", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.baselineShift.kind); }, "2"},
      {GroupText, "baseline-shift", "-2pt", SUCCESS,
       [](const PresentationBlock& b) {
         // The kind separates keywords from lengths: "super" stores kind 2, while "-2pt" stores
         // kind 4 together with a length that may be negative.
         return Int(b.baselineShift.kind) + ":" + Len(b.baselineShift.length);
       },
       "4:-2u5%0"},
      {GroupText, "glyph-orientation-vertical", "90deg", SUCCESS,
       [](const PresentationBlock& b) { return Num(b.glyphOrientationVertical.angle.value); },
       "90"},
      {GroupText, "dominant-baseline", "use-script", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.dominantBaseline); }, "8"},
      {GroupText, "dominant-baseline", "autosense-script", ERROR_BAD_VALUE,
       [](const PresentationBlock& b) { return Int(b.dominantBaseline); }, "0"},
      {GroupGraphics, "clip-path", "URL(#c1)", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.clipPath.kind) + Text(b.clipPath.id); },
       "1c1"},
      {GroupGraphics, "clip-path", "c1", ERROR_BAD_VALUE,
       [](const PresentationBlock& b) { return Int(b.clipPath.kind); }, "0"},
      {GroupGraphics, "opacity", "0.5", SUCCESS,
       [](const PresentationBlock& b) { return Num(b.fillOpacity) + Num(b.strokeOpacity); },
       "-1-1"},
      {GroupGraphics, "visibility", "hidden", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.visibility); }, "1"},
      {GroupColorProfile, "color-profile", "url(#p)", SUCCESS,
       [](const PresentationBlock& b) {
         // The kind says which string to read: "url(#p)" gives kind 2 and fills the reference
         // without its "#", while a bare name gives kind 3 and fills the name, trimmed.
         return Int(b.colorProfile.kind) + Text(b.colorProfile.reference);
       },
       "2p"},
      {GroupColorProfile, "color-profile", " my-profile ", SUCCESS,
       [](const PresentationBlock& b) {
         return Int(b.colorProfile.kind) + Text(b.colorProfile.name);
       },
       "3my-profile"},
      {GroupColor, "color", "rgb(1,2,3)", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.color.form) + Num(b.color.blue.value); },
       "13"},
      {GroupGradient, "stop-color", "currentColor", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.stopColor.kind); }, "0"},
      {GroupWritingMode, "writing-mode", "tb", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.writingMode); }, "5"},
      {GroupMarkers, "marker-mid", "none", SUCCESS,
       [](const PresentationBlock& b) { return Int(b.markerMid.kind); }, "0"},
      {GroupFillStroke, "Fill", "red", ERROR_NOT_HANDLED,  // names are case-sensitive
       [](const PresentationBlock& b) { return Text(b.fill.text); }, "black"},
  };
  for (const GroupCase& c : cases) {
    // A new block and an empty mask for each row, since names such as "fill-rule" occur twice and
    // a shared mask would answer the second with ERROR_DUPLICATE_ATTRIBUTE.
    Block b;
    SeenMask mask = 0;
    EXPECT_EQ(c.group(&b, c.name, c.value, 1.1, &mask), c.rc) << c.name << "=" << c.value;
    // Checked after refusals as well as successes. The "opacity" row succeeds yet expects "-1-1",
    // because that attribute leaves the fill and stroke opacities unset.
    EXPECT_EQ(c.stored(b), c.expected) << c.name << "=" << c.value;
  }
}

// The accepted keywords change with the version: "autosense-script" passes at 1.0 but is refused
// at 1.1 in the table above, and "central" is refused at 1.0 but passes at 1.2.
TEST(PropertyGroups, DominantBaselineDependsOnTheVersion) {
  Block b;
  SeenMask mask = 0;
  EXPECT_EQ(GroupText(&b, "dominant-baseline", "central", 1.0, &mask), ERROR_BAD_VALUE);
  // Cleared between calls so that the repeated name is judged by its value and not as a duplicate.
  mask = 0;
  EXPECT_EQ(GroupText(&b, "dominant-baseline", "autosense-script", 1.0, &mask), SUCCESS);
  EXPECT_EQ(b.dominantBaseline, 1);
  mask = 0;
  EXPECT_EQ(GroupText(&b, "dominant-baseline", "central", 1.2, &mask), SUCCESS);
  EXPECT_EQ(b.dominantBaseline, 9);
}

TEST(PropertyGroups, DuplicatesAreRefusedBeforeTheValue) {
  Block b;
  SeenMask mask = 0;
  EXPECT_EQ(GroupFillStroke(&b, "stroke", "blue", 1.1, &mask), SUCCESS);
  // The group does not check colour names: it takes a fill text it cannot know and reports
  // success.
  EXPECT_EQ(GroupFillStroke(&b, "fill", "bogus-but-accepted", 1.1, &mask), SUCCESS);
  EXPECT_EQ(GroupFillStroke(&b, "stroke", "not even looked at", 1.1, &mask),
            ERROR_DUPLICATE_ATTRIBUTE);
  // The first value stays, because the repeat is turned away before its text could replace it.
  EXPECT_EQ(Text(b.stroke.text), "blue");
  SeenMask events = 0;
  EXPECT_EQ(GroupEvents(&b, "onclick", "x()", 1.1, &events), SUCCESS);
  EXPECT_EQ(GroupEvents(&b, "onclick", "x()", 1.1, &events), ERROR_DUPLICATE_ATTRIBUTE);
  // This name has not been seen in the mask, so the refusal comes from the null value and not from
  // a duplicate.
  EXPECT_EQ(GroupEvents(&b, "onload", nullptr, 1.1, &events), ERROR_INV_PARAMETER);
}

TEST(PropertyGroups, ChainAsksGroupsInOrder) {
  Block b;
  // One set of masks serves the whole test, so a name given in one call is remembered in the later
  // ones.
  PresentationMasks masks{};
  auto run = [&](const char* name, const char* value, double version) {
    return RunPropertyChain(kFullChain, kFullChainLength, &b, name, value, version, &masks);
  };
  EXPECT_EQ(run("stroke-linejoin", "bevel", 1.1), SUCCESS);
  EXPECT_EQ(b.strokeLinejoin, 2);
  // The duplicate error comes out of the chain as it is. It is not taken for "not mine", which
  // would let the remaining groups be asked and end in ERROR_NOT_HANDLED.
  EXPECT_EQ(run("stroke-linejoin", "round", 1.1), ERROR_DUPLICATE_ATTRIBUTE);
  EXPECT_EQ(run("inkscape:label", "x", 1.1), ERROR_NOT_HANDLED);
  // At 1.0 the name is unknown, and the attempt leaves no mark in the masks: the same call at 1.1
  // succeeds on the next line instead of being a duplicate.
  EXPECT_EQ(run("color-interpolation-filters", "linearRGB", 1.0), ERROR_NOT_HANDLED);
  EXPECT_EQ(run("color-interpolation-filters", "linearRGB", 1.1), SUCCESS);
  EXPECT_EQ(b.colorInterpolationFilters, 2);
  EXPECT_EQ(run("onunload", "x", 1.1), ERROR_NOT_HANDLED) << "document events are not in full";
}

}  // namespace
