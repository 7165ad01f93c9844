add_executable(kdbx4_bench_file ${CMAKE_CURRENT_LIST_DIR}/kdbx4_bench_file.cpp ${CMAKE_CURRENT_LIST_DIR}/GeneratedEntries.cpp)
target_link_libraries(kdbx4_bench_file PRIVATE corvane_core)
target_include_directories(kdbx4_bench_file PRIVATE ${CMAKE_SOURCE_DIR}/src)
