corvane_add_bench(key_transform_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/key_transform_bench.cpp LIBS corvane_core)
