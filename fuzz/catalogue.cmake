corvane_add_fuzzer(fuzz_catalogue SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_catalogue.cpp LIBS corvane_files)
