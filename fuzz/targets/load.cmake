# Whole loads through the entry points (fltInfo, fltLoad, fltFreeData).
svg_add_fuzzer(NAME load SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/load.cpp LIBS svg_load_support hostservices)
