# Reading, building and drawing four heavy generated drawings at 1024 x 1024 on one thread and on
# every core; heavy_drawings writes the same drawings to a folder for whole-process timings.
add_executable(bench_heavy ${CMAKE_CURRENT_SOURCE_DIR}/heavy.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/gen/SvgGenerator.cpp)
target_include_directories(bench_heavy PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gen)
target_link_libraries(bench_heavy PRIVATE svg_load_support svgwalk benchmark::benchmark)
add_executable(heavy_drawings ${CMAKE_CURRENT_SOURCE_DIR}/gen/HeavyDrawings.cpp
                              ${CMAKE_CURRENT_SOURCE_DIR}/gen/SvgGenerator.cpp)
target_include_directories(heavy_drawings PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gen)
