find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
lenscrest_bench(bench_http
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpBench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/HttpTestServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TestCertificate.cpp
  DEPS lc_http OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)
