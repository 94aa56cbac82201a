lenscrest_bench(bench_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/ValueBench.cpp DEPS plat_core)
