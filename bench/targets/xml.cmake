# The XML reader against libxml2 and pugixml on the same generated SVG buffers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
find_package(pugixml REQUIRED)
add_executable(bench_xml ${CMAKE_CURRENT_SOURCE_DIR}/xml.cpp
                         ${CMAKE_CURRENT_SOURCE_DIR}/gen/SvgGenerator.cpp)
target_include_directories(bench_xml PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gen)
target_link_libraries(bench_xml PRIVATE xmlreader benchmark::benchmark PkgConfig::LIBXML2
                                        pugixml::pugixml)
