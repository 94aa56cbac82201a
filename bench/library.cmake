lenscrest_bench(bench_library SOURCES ${CMAKE_CURRENT_LIST_DIR}/LibraryBench.cpp DEPS lc_library)
