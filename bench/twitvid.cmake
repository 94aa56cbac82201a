find_package(OpenSSL REQUIRED)
lenscrest_bench(bench_twitvid
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TwitVidBench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/HttpTestServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TestCertificate.cpp
  DEPS lc_twitvid plat_net OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
