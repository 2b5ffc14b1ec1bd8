find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_FILTER_CAIRO REQUIRED IMPORTED_TARGET cairo)
add_executable(bench_filter ${CMAKE_CURRENT_SOURCE_DIR}/filter.cpp)
target_link_libraries(bench_filter PRIVATE vector imaging benchmark::benchmark PkgConfig::BENCH_FILTER_CAIRO)
