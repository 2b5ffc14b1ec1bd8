// Fuzz target of the XML reader: parses arbitrary bytes, then asks every element and attribute
// for its text, in both svg whitespace modes. Nothing tracked may stay alive after an input.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "ImagingKernel.h"
#include "xml/Elements.h"
#include "xml/Reader.h"

namespace {
using namespace AdvXMLParser;

void ReadEveryText(const Document& document) {
  document.TextContent();
  std::vector<const NodeContainer*> pending{&document};
  while (!pending.empty()) {
    const NodeContainer* container = pending.back();
    pending.pop_back();
    if (container->IsKind(NodeKind::Element)) {
      const auto* element = static_cast<const Element*>(container);
      element->TextContent();
      element->FirstCData();
      element->FirstChildText();
      for (auto it = element->AttributesBegin(); it < element->AttributesEnd(); ++it)
        (*it)->TextContent();
    }
    for (auto it = container->ElementsBegin(); it < container->ElementsEnd(); ++it)
      pending.push_back(*it);
  }
  String value;
  for (const auto& entity : document.GetEntities()) document.LookupEntity(entity.first, value);
}

void ParseAndRead(const std::uint8_t* data, std::size_t size) {
  // One input in seven also makes one tracked allocation fail, chosen by its last byte, so the
  // clean-up paths of an allocation failure are explored too.
  if (size % 7 == 0 && size > 0) ImagingKernel::FailNthAllocation(1 + data[size - 1] % 64);
  try {
    Parser parser;
    std::unique_ptr<Document> document = parser.Parse(data, size);
    for (bool preserve : {false, true}) {
      SetSvgSpacePreserve(preserve);
      ReadEveryText(*document);
    }
  } catch (const ParsingException&) {
  } catch (const std::bad_alloc&) {
    if (!ImagingKernel::InjectedFailureHappened()) throw;
  }
  ImagingKernel::FailNthAllocation(0);
  SetSvgSpacePreserve(false);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t blocks = ImagingKernel::LiveBlockCount();
  const std::size_t objects = ImagingKernel::LiveObjectCount();
  ParseAndRead(data, size);
  if (ImagingKernel::LiveBlockCount() != blocks || ImagingKernel::LiveObjectCount() != objects)
    std::abort();  // a node or a block outlived its document
  return 0;
}
