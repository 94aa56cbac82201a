# A clip re-rendered through a look as the filter editor does it, next to the
# ffmpeg command line decoding and re-encoding the same clip.
lenscrest_bench(bench_editor SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorBench.cpp DEPS lc_library)
