# Whole load and render through the entry points, beside rsvg-convert on the same files.
add_executable(bench_load ${CMAKE_CURRENT_SOURCE_DIR}/load.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/gen/SvgGenerator.cpp)
target_include_directories(bench_load PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gen)
target_compile_definitions(bench_load PRIVATE SVG_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(bench_load PRIVATE svg_load_support benchmark::benchmark)
