corvane_add_fuzzer(fuzz_http_client SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_http_client.cpp LIBS corvane_http)
