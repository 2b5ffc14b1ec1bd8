/*
 * Refuses any input: Parse throws the no-root error without reading its arguments.
 */
#include "Parser/Reader.h"

namespace AdvXMLParser {

Parser::Parser() = default;
Parser::~Parser() = default;

std::unique_ptr<Document> Parser::Parse(const void*, std::size_t) {
  throw ParsingException(kErrorNoRoot, 1, 1);
}

}  // namespace AdvXMLParser
