find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_CAIRO REQUIRED IMPORTED_TARGET cairo)
add_executable(bench_vector ${CMAKE_CURRENT_SOURCE_DIR}/vector.cpp)
target_link_libraries(bench_vector PRIVATE vector imaging svg_vector_support benchmark::benchmark PkgConfig::BENCH_CAIRO)
