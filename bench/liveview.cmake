lenscrest_bench(bench_liveview SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveViewBench.cpp DEPS pipeline)
