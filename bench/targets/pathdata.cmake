# Path data parsing speed over 1, 10 and 100 MB of generated path data.
add_executable(bench_pathdata ${CMAKE_CURRENT_SOURCE_DIR}/pathdata.cpp)
target_link_libraries(bench_pathdata PRIVATE svggrammar benchmark::benchmark)
