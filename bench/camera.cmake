lenscrest_bench(bench_camera SOURCES ${CMAKE_CURRENT_LIST_DIR}/CameraBench.cpp DEPS pipeline)
