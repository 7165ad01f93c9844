corvane_add_bench(files_save_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_save_bench.cpp LIBS corvane_files)
