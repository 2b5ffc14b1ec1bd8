# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt.
function(svg_add_existing_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Collects the .cpp files below the given folders (relative to the current source folder).
function(svg_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# svg_add_gtest(NAME name SOURCES ... LIBS ... [FILTER pattern]): a GoogleTest executable
# registered with CTest (FILTER: only the tests it matches, as --gtest_filter reads it).
# The shared test main checks after every test that no tracked block or object is left alive.
function(svg_add_gtest)
  cmake_parse_arguments(T "" "NAME;FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} svg_test_support)
  if(NOT T_FILTER)
    set(T_FILTER "*")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} TEST_FILTER ${T_FILTER})
endfunction()

# svg_add_fuzzer(NAME name SOURCE file LIBS ...): with SVG_FUZZ a libFuzzer binary; otherwise a
# replay program that runs the committed seeds and regressions through the same entry function,
# registered as a CTest test so every test run replays them.
function(svg_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SOURCE" "LIBS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${F_NAME})
  if(SVG_FUZZ)
    add_executable(fuzz_${F_NAME} ${F_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/FuzzSuppressions.cpp)
    target_compile_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
  elseif(SVG_TESTS)
    add_executable(replay_${F_NAME} ${F_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(replay_${F_NAME} PRIVATE ${F_LIBS})
    add_test(NAME fuzz_replay_${F_NAME} COMMAND replay_${F_NAME} ${corpus}/seeds ${corpus}/regressions)
    set_tests_properties(fuzz_replay_${F_NAME} PROPERTIES TIMEOUT 900)
  endif()
endfunction()
