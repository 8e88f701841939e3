# Authorization headers and form bodies over arbitrary bytes: the login gate, the form and query
# readers, path cleaning and the multipart parser.
kx9_fuzz(fuzz_http_request SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_http_request.cpp LIBS kx9_httpd)
