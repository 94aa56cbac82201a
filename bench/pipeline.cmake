lenscrest_bench(bench_pipeline SOURCES ${CMAKE_CURRENT_LIST_DIR}/PipelineBench.cpp DEPS pipeline)
