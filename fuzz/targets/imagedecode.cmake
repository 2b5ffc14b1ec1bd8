svg_add_fuzzer(NAME imagedecode SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/imagedecode.cpp
               LIBS hostservices)
