corvane_add_bench(kdbx_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/kdbx_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/GeneratedKdbx.cpp ${CMAKE_CURRENT_LIST_DIR}/GeneratedEntries.cpp
                  LIBS corvane_core)
add_executable(kdbx_generate ${CMAKE_CURRENT_LIST_DIR}/kdbx_generate.cpp ${CMAKE_CURRENT_LIST_DIR}/GeneratedKdbx.cpp ${CMAKE_CURRENT_LIST_DIR}/GeneratedEntries.cpp)
target_link_libraries(kdbx_generate PRIVATE corvane_core)
target_include_directories(kdbx_generate PRIVATE ${CMAKE_SOURCE_DIR}/src)
