find_package(OpenSSL REQUIRED)
lenscrest_bench(bench_upload
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UploadBench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/HttpTestServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TestCertificate.cpp
  DEPS lc_google_fetcher plat_net OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
