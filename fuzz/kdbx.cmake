corvane_add_fuzzer(fuzz_kdbx SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kdbx.cpp LIBS corvane_core)
corvane_add_fuzzer(fuzz_kdbx_document SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_kdbx_document.cpp LIBS corvane_core)
# The parsers live in the library: without coverage instrumentation there
# libFuzzer sees only the ten lines of each target.
target_compile_options(corvane_core PRIVATE -fsanitize=fuzzer-no-link)
