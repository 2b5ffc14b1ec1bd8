# Test support that the benchmarks and the fuzz targets share with the tests, without GoogleTest:
#   svg_vector_support  header-only: points, pens, brushes and object descriptions (vector kernel)
#   svg_load_support    a whole load through the entry points as a host runs it
add_library(svg_vector_support INTERFACE)
target_include_directories(svg_vector_support INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(svg_vector_support INTERFACE vector)

add_library(svg_load_support STATIC ${CMAKE_CURRENT_LIST_DIR}/HostLoad.cpp)
target_include_directories(svg_load_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(svg_load_support PUBLIC hostrecords imaging PRIVATE svgentry)
