// Reading the same generated SVG buffer (2, 20 and 200 MB) with this reader, with libxml2
// (xmlReadMemory, full tree) and with pugixml (load_buffer), in bytes per second.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "SvgGenerator.h"
#include "xml/Elements.h"
#include "xml/Reader.h"

namespace {

// Generates a buffer on first use and keeps it until the process ends, so the three readers get
// identical bytes for a given size. The reference stays valid when other sizes are added, because
// std::map does not move its elements. Shifting by 20 turns 2 into 2,097,152 bytes.
const std::string& Buffer(std::int64_t megabytes) {
  static std::map<std::int64_t, std::string> buffers;
  auto it = buffers.find(megabytes);
  if (it == buffers.end())
    it =
        buffers.emplace(megabytes, svgbench::GenerateSvg(static_cast<std::size_t>(megabytes) << 20))
            .first;
  return it->second;
}

void ReportBytes(benchmark::State& state, const std::string& buffer) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(buffer.size()));
}

void BM_AdvXMLParser(benchmark::State& state) {
  const std::string& buffer = Buffer(state.range(0));
  for (auto _ : state) {
    // Declared before document, so it is destroyed after it, within the same timed iteration.
    AdvXMLParser::Parser parser;
    std::unique_ptr<AdvXMLParser::Document> document = parser.Parse(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(document.get());
    if (document->RootElement()->IsNull()) std::abort();
  }
  ReportBytes(state, buffer);
}

void BM_Libxml2(benchmark::State& state) {
  const std::string& buffer = Buffer(state.range(0));
  for (auto _ : state) {
    // The length parameter is an int; 200 MiB, or 209,715,200 bytes, fits well below its limit of
    // 2,147,483,647. XML_PARSE_HUGE lifts the parser's built-in size limits and XML_PARSE_NONET
    // forbids network access.
    xmlDocPtr document = xmlReadMemory(buffer.data(), static_cast<int>(buffer.size()), "bench.svg",
                                       nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!document) std::abort();
    benchmark::DoNotOptimize(document);
    xmlFreeDoc(document);
  }
  ReportBytes(state, buffer);
}

void BM_Pugixml(benchmark::State& state) {
  const std::string& buffer = Buffer(state.range(0));
  for (auto _ : state) {
    pugi::xml_document document;
    // load_buffer parses a private copy and leaves the shared buffer unchanged for later
    // iterations, so making that copy is part of the measured time.
    pugi::xml_parse_result result = document.load_buffer(buffer.data(), buffer.size());
    if (!result) std::abort();
    benchmark::DoNotOptimize(document.first_child());
  }
  ReportBytes(state, buffer);
}

// Parse plus deletion, both included; the three readers build and free a whole tree.
BENCHMARK(BM_AdvXMLParser)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
