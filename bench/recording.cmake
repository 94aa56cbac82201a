lenscrest_bench(bench_recording SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingBench.cpp DEPS lc_camera pipeline)
