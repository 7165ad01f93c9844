corvane_add_fuzzer(fuzz_kdb3 SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kdb3.cpp LIBS corvane_core)
