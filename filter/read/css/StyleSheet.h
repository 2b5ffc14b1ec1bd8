#pragma once
// Style sheets and the style attribute: rules whose selector is an element name, ".class" or
// "element.class" (lenient reading: see read/css/Selectors.h), declarations name:value separated by
// ";", media lists, and style attributes that name a general entity holding the declarations.
#include <cstdint>

struct ParseContext;
struct StyleRule;
struct PresentationBlock;

// Media flags of a style element.
inline constexpr std::uint32_t kMediaAural = 0x1;
inline constexpr std::uint32_t kMediaBraille = 0x2;
inline constexpr std::uint32_t kMediaEmbossed = 0x4;
inline constexpr std::uint32_t kMediaHandheld = 0x8;
inline constexpr std::uint32_t kMediaPrint = 0x10;
inline constexpr std::uint32_t kMediaProjection = 0x20;
inline constexpr std::uint32_t kMediaScreen = 0x40;
inline constexpr std::uint32_t kMediaTty = 0x80;
inline constexpr std::uint32_t kMediaTv = 0x100;
inline constexpr std::uint32_t kMediaAll = 0x1FF;

// Declaration names and values are read in place, so they have no length limit.

// Adds the rules of one sheet in front of ctx->ruleList. SUCCESS, ERROR_NO_MEMORY, or
// ERROR_BAD_VALUE for a selector or body of whitespace only (the rules added before it stay).
// Under lenient reading the rules go to ctx->reading->sheetRules instead, in source order, each
// with its selector as read/css/Selectors reads it: at-rules (@media, @font-face, @import: never
// fetched) and the HTML comment markers "<!--" and "-->" are skipped, blank bodies add nothing,
// a list of selectors ("a, .b") gives one rule per selector, and a selector Selectors does not
// read is skipped with a warning; the result is SUCCESS unless memory ran out.
[[nodiscard]] std::int32_t AddStyleSheet(ParseContext* ctx, const char* text);
// Lenient reading of the host's drawing: adds the rules of the host's user style sheet
// (FilterOptions::userStyleSheet) to ctx->reading->userRules, read as AddStyleSheet reads a
// sheet; they follow every document rule in source order. SUCCESS when there is none, under the
// specified reading and for SVG drawings shown as images.
[[nodiscard]] std::int32_t AddUserStyleSheet(ParseContext* ctx);
// Fills the element name and class name of `rule` (freeing those it held).
[[nodiscard]] std::int32_t SplitSelector(const char* selector, StyleRule* rule);
// A new copy of the declarations of the first rule in ctx->ruleList that matches, in
// *declarations (null when none matches); the caller frees it. SUCCESS or ERROR_NO_MEMORY.
// With no class name, element-name rules match; with no element name, class rules; with both,
// "element.class" rules.
[[nodiscard]] std::int32_t FindStyleRule(ParseContext* ctx, const char* className,
                                         const char* elementName, char** declarations);
[[nodiscard]] std::int32_t ParseMediaList(const char* value, std::uint32_t* flags);

// Applies the declarations of a style attribute to `block`; the result is that of the last
// declaration handled, except that ERROR_NO_MEMORY ends the attribute at once. Under lenient
// reading comments are removed first, "!important" is taken off the values, and a declaration
// that is refused or names an unknown property is dropped with a warning (SUCCESS unless memory
// ran out).
[[nodiscard]] std::int32_t ApplyStyleAttribute(ParseContext* ctx, const char* text,
                                               PresentationBlock* block);
// Lenient reading: applies only the declarations marked "!important", which the cascade applies
// again after everything else so that they win as they do in browsers.
[[nodiscard]] std::int32_t ApplyImportantDeclarations(ParseContext* ctx, const char* text,
                                                      PresentationBlock* block);
// Applies the declarations of an entity's replacement text, then resumes the tokenization of the
// enclosing style attribute.
[[nodiscard]] std::int32_t ApplyDeclarations(ParseContext* ctx, const char* text,
                                             PresentationBlock* block);
// Applies one declaration, the name compared ignoring ASCII case.
[[nodiscard]] std::int32_t ApplyStyleProperty(PresentationBlock* block, const char* name,
                                              const char* value, double svgVersion);
