// Transform lists: one node per function with its raw numbers.
#include <gtest/gtest.h>

#include <vector>

#include "ImagingKernel.h"
#include "ResultCodes.h"
#include "grammar/Transform.h"

namespace {

struct Node {
  std::int32_t type;
  std::vector<double> values;  // all six
};

std::vector<Node> Nodes(const TransformNode* list) {
  std::vector<Node> out;
  for (; list; list = list->next) out.push_back({list->type, {list->values, list->values + 6}});
  return out;
}

// A parsed list, released at the end of the test.
struct List {
  TransformNode* head = nullptr;
  ~List() { FreeTransformList(&head); }
};

TEST(TransformList, NodesAndTheirNumbers) {
  struct Case {
    const char* value;
    std::vector<Node> nodes;
  } cases[] = {
      {"translate(10)", {{kTransformTranslate, {10, 0, 0, 0, 0, 0}}}},
      {"translate 10 20", {{kTransformTranslate, {10, 20, 0, 0, 0, 0}}}},
      {"translate(1,2,3,4)", {{kTransformTranslate, {1, 2, 0, 0, 0, 0}}}},
      {"scale(2)", {{kTransformScale, {2, 2, 0, 0, 0, 0}}}},
      {"scale(2,3)", {{kTransformScale, {2, 3, 0, 0, 0, 0}}}},
      {"scale()", {{kTransformScale, {0, 0, 0, 0, 0, 0}}}},
      // The centre is kept whole, y included, so the builder can turn about it.
      {"rotate(45 10 20)", {{kTransformRotate, {45, 10, 20, 0, 0, 0}}}},
      {"rotate(45,10,20,30)", {{kTransformRotate, {45, 10, 20, 0, 0, 0}}}},
      {"skewX(10 20)", {{kTransformSkewX, {20, 0, 0, 0, 0, 0}}}},
      {"skewY(-5)", {{kTransformSkewY, {-5, 0, 0, 0, 0, 0}}}},
      {"matrix(1,2,3,4,5,6,7) translate(-1.5e1)",
       {{kTransformMatrix, {1, 2, 3, 4, 5, 6}}, {kTransformTranslate, {-15, 0, 0, 0, 0, 0}}}},
      {"matrix(1 2)", {{kTransformMatrix, {1, 2, 0, 0, 0, 0}}}},
      {"Rotate(30)", {}},  // names are case-sensitive; the number has no node
      {"5 scale(x)", {{kTransformScale, {0, 0, 0, 0, 0, 0}}}},  // a word reads as 0
      {"", {}},
      {" \t\r\n(),", {}},
  };
  for (const Case& c : cases) {
    List list;
    ASSERT_EQ(ParseTransformList(c.value, &list.head), SUCCESS) << c.value;
    std::vector<Node> got = Nodes(list.head);
    ASSERT_EQ(got.size(), c.nodes.size()) << c.value;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, c.nodes[i].type) << c.value;
      EXPECT_EQ(got[i].values, c.nodes[i].values) << c.value;
    }
  }
}

TEST(TransformList, AllocationFailureKeepsTheOutput) {
  List list;
  ASSERT_EQ(ParseTransformList("scale(3)", &list.head), SUCCESS);
  TransformNode* before = list.head;
  ImagingKernel::FailNthAllocation(2);  // the second node of the new list
  EXPECT_EQ(ParseTransformList("translate(1) rotate(2)", &list.head), ERROR_NO_MEMORY);
  ImagingKernel::FailNthAllocation(0);
  EXPECT_EQ(list.head, before);
  EXPECT_EQ(list.head->type, kTransformScale);
}

TEST(TransformList, MissingArguments) {
  TransformNode* head = nullptr;
  EXPECT_EQ(ParseTransformList(nullptr, &head), ERROR_INV_PARAMETER);
  EXPECT_EQ(ParseTransformList("scale(2)", nullptr), ERROR_INV_PARAMETER);
  FreeTransformList(static_cast<TransformNode*>(nullptr));
}

}  // namespace
