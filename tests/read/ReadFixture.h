#pragma once
// A parse context that reads SVG text from memory and is freed after each test.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "read/ElementRecords.h"
#include "read/ParseContext.h"
#include "walk/Walk.h"

namespace readers_test {

class ReadTest : public ::testing::Test {
 public:
  void TearDown() override { Reset(); }

  void Reset() {
    FreeParseContext(ctx_);
    ctx_ = nullptr;
  }

  // Reads `svg` into a fresh context.
  std::int32_t Read(std::string_view svg) {
    Reset();
    EXPECT_EQ(CreateParseContext(&ctx_), SUCCESS);
    return ParseSvgBuffer(ctx_, svg.data(), svg.size());
  }

  // Reads `<svg>` + `body` + `</svg>`.
  std::int32_t ReadBody(std::string_view body) {
    std::string svg = "<svg>";
    svg.append(body);
    svg.append("</svg>");
    return Read(svg);
  }

  const ElementEntry& Entry(std::int32_t i) const {
    EXPECT_LT(i, ctx_->elementCount);
    return ctx_->elementTable[i];
  }

  template <class R>
  const R& Record(std::int32_t i) const {
    return *static_cast<const R*>(Entry(i).elementRecord);
  }

  std::vector<std::int32_t> Children(std::int32_t i) const {
    const ElementEntry& e = Entry(i);
    return {e.childIndices, e.childIndices + e.childCount};
  }

  std::vector<std::int32_t> Types() const {
    std::vector<std::int32_t> types;
    for (std::int32_t i = 0; i < ctx_->elementCount; ++i)
      types.push_back(ctx_->elementTable[i].elementType);
    return types;
  }

  const PresentationBlock& Block(std::int32_t i) const {
    const ElementEntry& e = Entry(i);
    return *RecordPresentationBlock(e.elementType, e.elementRecord);
  }

  ParseContext* ctx_ = nullptr;
};

// One small document and the result its reading must give.
struct ResultCase {
  const char* label;
  const char* body;  // inside <svg>...</svg>
  std::int32_t result;
};

inline std::ostream& operator<<(std::ostream& os, const ResultCase& c) { return os << c.label; }

}  // namespace readers_test
