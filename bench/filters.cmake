lenscrest_bench(bench_filters SOURCES ${CMAKE_CURRENT_LIST_DIR}/FiltersBench.cpp DEPS pipeline)
