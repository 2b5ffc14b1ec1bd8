# Saving documents of 1,000 to 100,000 objects as SVG.
add_executable(bench_save ${CMAKE_CURRENT_SOURCE_DIR}/save.cpp)
target_link_libraries(bench_save PRIVATE svgwrite svg_vector_support vector imaging benchmark::benchmark)
