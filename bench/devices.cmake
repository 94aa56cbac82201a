lenscrest_bench(bench_devices SOURCES ${CMAKE_CURRENT_LIST_DIR}/DevicesBench.cpp DEPS lc_camera pipeline)
