svg_add_fuzzer(NAME grammar SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/grammar.cpp LIBS svgread)
