# Whole load and render through the entry points, beside rsvg-convert on the same files.
add_executable(bench_load ${CMAKE_CURRENT_SOURCE_DIR}/load.cpp)
target_link_libraries(bench_load PRIVATE svg_load_support benchmark::benchmark)
