# A range of an album movie trimmed to the frame, as the album picker's trim
# step and the upload dialog's "Trim first" write it, next to the ffmpeg
# command line trimming the same range.
lenscrest_bench(bench_trim SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrimBench.cpp DEPS plat_media)
