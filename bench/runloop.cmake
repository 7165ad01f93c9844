corvane_add_bench(runloop_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/runloop_bench.cpp LIBS corvane_platform)
