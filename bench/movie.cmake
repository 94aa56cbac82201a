# Frames from the graph into a movie file, next to the ffmpeg command line
# (installed by scripts/setup) encoding the same frames.
lenscrest_bench(bench_movie SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieBench.cpp DEPS pipeline)
