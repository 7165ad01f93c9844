corvane_add_bench(kdbx_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/kdbx_bench.cpp LIBS corvane_core)
