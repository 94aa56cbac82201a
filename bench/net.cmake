find_package(OpenSSL REQUIRED)
lenscrest_bench(bench_net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetBench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/HttpTestServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TestCertificate.cpp
  DEPS plat_net OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
