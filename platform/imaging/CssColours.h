#pragma once
// The CSS colour keywords (all 148, the "grey" spellings and rebeccapurple among them), kept once
// for every reader of colours as people write them: in documents and on command lines.
#include <cstdint>
#include <string_view>

// The colour `name` stands for (ASCII case ignored) as 0xRRGGBB; false for any other text,
// "transparent" and the CSS-wide keywords among them.
bool LookupCssColourName(std::string_view name, std::uint32_t* rgb);
