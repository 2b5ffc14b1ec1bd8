// How the diagnostics sink groups the warnings of one load: one report per kind (reason and
// name), in the order first seen, with its count; kinds beyond those kept as one count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svg/Diagnostics.h"

namespace {

struct Received {
  std::string reason;
  std::string element;
  std::string attribute;
  std::string value;
  std::int32_t count;
};

void FLT_CALL Collect(void* context, const Diagnostic* d) {
  static_cast<std::vector<Received>*>(context)->push_back(
      {d->reason, d->element, d->attribute, d->value, d->count});
}

class DiagnosticSinkTest : public ::testing::Test {
 protected:
  DiagnosticSinkTest() {
    options_.flags = kOptionLenient;
    options_.diagnostics = &Collect;
    options_.diagnosticsContext = &received_;
  }
  static svg::DiagnosticReport Warning(std::string_view reason, std::string_view element,
                                       std::string_view attribute, std::string_view value = "") {
    svg::DiagnosticReport r;
    r.severity = kDiagnosticWarning;
    r.reason = reason;
    r.element = element;
    r.attribute = attribute;
    r.value = value;
    return r;
  }
  FilterOptions options_{};
  std::vector<Received> received_;
};

// Three rounds over 300 kinds: the first 256 come back in the order first seen, each counted
// three times with the value of its first warning; the other 44 kinds are one count.
TEST_F(DiagnosticSinkTest, KeepsKindsInFirstSeenOrderAndCountsTheRestTogether) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("data" + std::to_string(i));
  {
    svg::DiagnosticSink sink(&options_);
    for (int round = 0; round < 3; ++round)
      for (int i = 0; i < 300; ++i)
        sink.Warning(Warning("unknown attribute", "rect", names[i], std::to_string(round)));
  }
  ASSERT_EQ(received_.size(), 257u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(received_[i].attribute, names[i]);
    EXPECT_EQ(received_[i].count, 3) << names[i];
    EXPECT_EQ(received_[i].value, "0") << names[i];
  }
  EXPECT_EQ(received_[256].reason, "more warnings of other kinds");
  EXPECT_EQ(received_[256].count, 44 * 3);
}

// A kind is its reason and its name, the name being the element's only for a warning without
// an attribute; a reason too long for its buffer is kept cut, and only that cut text finds the
// kind again.
TEST_F(DiagnosticSinkTest, TellsKindsApartByReasonNameAndWhoseNameItIs) {
  const std::string longReason(200, 'r');
  const std::string otherLongReason = std::string(190, 'r') + "different end";
  const std::string cut = std::string(124, 'r') + "...";
  {
    svg::DiagnosticSink sink(&options_);
    sink.Warning(Warning("bad value", "fill", ""));        // about the element named fill
    sink.Warning(Warning("bad value", "rect", "fill"));    // about the attribute fill
    sink.Warning(Warning("bad value", "circle", "fill"));  // the same kind as the one before
    sink.Warning(Warning("other value", "rect", "fill"));
    sink.Warning(Warning(longReason, "rect", "x"));
    sink.Warning(Warning(longReason, "rect", "x"));  // never equal to its own cut text
    sink.Warning(Warning(otherLongReason, "rect", "x"));
    sink.Warning(Warning(cut, "rect", "x"));  // the first kind kept with this text counts it
  }
  ASSERT_EQ(received_.size(), 6u);
  EXPECT_EQ(received_[0].element, "fill");
  EXPECT_EQ(received_[0].attribute, "");
  EXPECT_EQ(received_[0].count, 1);
  EXPECT_EQ(received_[1].element, "rect");
  EXPECT_EQ(received_[1].count, 2);
  EXPECT_EQ(received_[2].reason, "other value");
  for (int i = 3; i < 6; ++i) EXPECT_EQ(received_[i].reason, cut) << i;
  EXPECT_EQ(received_[3].count, 2);
  EXPECT_EQ(received_[4].count, 1);
  EXPECT_EQ(received_[5].count, 1);
}

}  // namespace
