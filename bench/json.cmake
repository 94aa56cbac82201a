# The JSON codecs next to RapidJSON's DOM and writer, simdjson's DOM parser and
# nlohmann-json (installed by scripts/setup), on the shared corpus that
# json-corpus.py writes at build time.
find_package(nlohmann_json 3 QUIET)
find_package(RapidJSON QUIET)
find_package(simdjson QUIET)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(nlohmann_json_FOUND AND RapidJSON_FOUND AND simdjson_FOUND AND Python3_FOUND)
  set(json_corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus.json)
  add_custom_command(OUTPUT ${json_corpus}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/json-corpus.py
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/json-corpus.py
    COMMENT "Writing the JSON benchmark corpus")
  add_custom_target(bench_json_corpus DEPENDS ${json_corpus})
  lenscrest_bench(bench_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonBench.cpp
    DEPS lc_json nlohmann_json::nlohmann_json simdjson::simdjson)
  target_include_directories(bench_json SYSTEM PRIVATE ${RapidJSON_INCLUDE_DIRS})
  target_compile_definitions(bench_json PRIVATE LENSCREST_JSON_CORPUS="${json_corpus}")
  add_dependencies(bench_json bench_json_corpus)
else()
  message(STATUS "a JSON peer or python3 is missing: bench_json is not built (run scripts/setup)")
endif()
