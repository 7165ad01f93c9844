corvane_add_fuzzer(fuzz_plist SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_plist.cpp LIBS corvane_platform)
