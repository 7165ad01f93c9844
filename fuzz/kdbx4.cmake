foreach(target fuzz_kdbx4_header fuzz_variant_dictionary fuzz_hmac_blocks fuzz_kdbx4_inner_header)
  corvane_add_fuzzer(${target} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp LIBS corvane_core)
endforeach()
