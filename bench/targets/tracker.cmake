# The object tracker's cost per object at sizes from 10,000 to 10,000,000 objects.
add_executable(bench_tracker ${CMAKE_CURRENT_SOURCE_DIR}/tracker.cpp)
target_link_libraries(bench_tracker PRIVATE imaging benchmark::benchmark)
