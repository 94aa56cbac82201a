# The JSON codecs next to nlohmann-json (installed by scripts/setup) as the peer.
find_package(nlohmann_json 3 QUIET)
if(nlohmann_json_FOUND)
  lenscrest_bench(bench_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonBench.cpp DEPS lc_json nlohmann_json::nlohmann_json)
else()
  message(STATUS "nlohmann-json not found: bench_json is not built (run scripts/setup)")
endif()
