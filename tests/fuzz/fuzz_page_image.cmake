# Page images over arbitrary bytes: mount (with every compressed file unpacked) and templates.
kx9_fuzz(fuzz_page_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_page_image.cpp LIBS kx9_httpd)
