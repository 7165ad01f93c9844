corvane_add_fuzzer(fuzz_http_request SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_http_request.cpp LIBS corvane_webserver)
corvane_add_fuzzer(fuzz_multipart SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_multipart.cpp LIBS corvane_webserver)
