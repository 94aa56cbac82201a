lenscrest_bench(bench_catalogue SOURCES ${CMAKE_CURRENT_LIST_DIR}/CatalogueBench.cpp DEPS pipeline)
