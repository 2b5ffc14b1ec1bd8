svg_add_fuzzer(NAME parse SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/parse.cpp LIBS svgwalk)
