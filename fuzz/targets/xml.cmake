svg_add_fuzzer(NAME xml SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/xml.cpp LIBS xmlreader)
