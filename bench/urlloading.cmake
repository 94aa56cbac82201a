# A 10 MB GET and 1,000 small GETs through the URL connection, next to
# libcurl's easy interface in the same process; prints project / peer ratios.
find_package(OpenSSL REQUIRED)
pkg_check_modules(BENCH_LIBCURL REQUIRED IMPORTED_TARGET libcurl)
lenscrest_bench(bench_urlloading
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UrlLoadingBench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/HttpTestServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TestCertificate.cpp
  DEPS plat_net PkgConfig::BENCH_LIBCURL OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
