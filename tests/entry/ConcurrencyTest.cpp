// Loads on several threads at once, each with documents of its own, give what the same loads give
// one after another. The ThreadSanitizer build of this test (make test) also fails on any data
// race inside the module and the kernels.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "HostLoad.h"
#include "ResultCodes.h"
#include "TestFiles.h"

namespace {
using svgtest::TempDir;

// Drawings that reach the shared parts of the module and kernels: style sheets and the tokenizer,
// system colours, text through the font cache, gradients, clip paths, use, nested svg, xml:space.
const char* const kDrawings[] = {
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
 width="200" height="120"><style type="text/css">.a { fill: #3050c0; stroke: ButtonShadow }</style>
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="red"/>
<stop offset="1" stop-color="blue"/></linearGradient><clipPath id="c"><circle cx="60" cy="60"
 r="40"/></clipPath><rect id="r" width="30" height="20"/></defs>
<rect class="a" x="10" y="10" width="100" height="80" style="stroke-width: 3"/>
<rect x="20" y="20" width="120" height="60" fill="url(#g)" clip-path="url(#c)"/>
<use xlink:href="#r" x="150" y="10" fill="Highlight"/>
<text x="10" y="110" font-family="Arial" font-size="16">Threads &amp; text</text></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="160"><g transform="rotate(20 80 80)">
<path d="M10 10 C 40 0 80 40 150 20 S 120 150 80 150 Z" fill="#8a2" stroke="black"
 stroke-dasharray="5 3"/><svg x="40" y="40"><ellipse cx="30" cy="20" rx="25" ry="12"
 fill="orange"/></svg></g><text x="5" y="150" font-family="Times" xml:space="preserve">  two
  spaces <tspan font-weight="bold">bold</tspan></text></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="90"><polygon
 points="10,80 60,10 110,80" fill="none" stroke="rgb(200,20,20)" stroke-width="4"
 stroke-linejoin="round"/><polyline points="10,10 30,30 50,10 70,30" stroke="WindowText"
 fill="none"/><circle cx="60" cy="55" r="15" fill="#0a0" opacity="0.5"/></svg>)svg",
};
constexpr int kDrawingCount = static_cast<int>(std::size(kDrawings));

struct Prepared {
  TempDir dir;
  std::vector<std::u16string> paths;
  std::vector<std::uint32_t> expected;  // row hash of each drawing, loaded alone
};

std::uint32_t LoadOnce(const std::u16string& path, std::int32_t* rc) {
  std::uint32_t hash = 0;
  svgtest::WholeLoadSettings settings;
  settings.requestedWidth = 200;
  settings.requestedHeight = 150;
  settings.rowHash = &hash;
  *rc = svgtest::InfoAndLoad(path, settings);
  return hash;
}

TEST(Concurrency, LoadsOnManyThreadsDrawWhatTheyDrawAlone) {
  Prepared p;
  for (int i = 0; i < kDrawingCount; ++i) {
    // Padded past the size the specified detection needs.
    const std::string text = std::string(kDrawings[i]) + "\n<!--" + std::string(300, '.') + "-->\n";
    std::string name = std::to_string(i);
    name += ".svg";
    p.paths.push_back(svgtest::WidePath(p.dir.Write(name, text)));
    std::int32_t rc = 0;
    p.expected.push_back(LoadOnce(p.paths.back(), &rc));
    ASSERT_EQ(rc, SUCCESS) << "drawing " << i;
  }

  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  std::atomic<int> mismatches{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int which = (t + round) % kDrawingCount;
        std::int32_t rc = 0;
        const std::uint32_t hash = LoadOnce(p.paths[static_cast<std::size_t>(which)], &rc);
        if (rc != SUCCESS)
          ++failures;
        else if (hash != p.expected[static_cast<std::size_t>(which)])
          ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
