# Test support that the benchmarks and the fuzz targets share with the tests, without GoogleTest:
#   svg_vector_support  header-only: points, pens, brushes and object descriptions (vector kernel)
add_library(svg_vector_support INTERFACE)
target_include_directories(svg_vector_support INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(svg_vector_support INTERFACE vector)
