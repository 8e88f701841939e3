# The remote register client's reply handling over arbitrary bytes.
kx9_fuzz(fuzz_nub_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_nub_reply.cpp LIBS qrb6projects kx9_platform kx9_frontd_choices kx9_test_values)
