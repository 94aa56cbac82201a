lenscrest_bench(bench_recording SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LiveTakeInAWindow.cpp DEPS lc_camera pipeline)
# The take filmed in a window runs the program itself on an Xvfb display and
# clicks it through X's test extension.
target_compile_definitions(bench_recording PRIVATE LENSCREST_PROGRAM="$<TARGET_FILE:lenscrest>")
add_dependencies(bench_recording lenscrest)
pkg_check_modules(BENCH_XTEST QUIET IMPORTED_TARGET x11 xtst)
if(BENCH_XTEST_FOUND)
  target_link_libraries(bench_recording PRIVATE PkgConfig::BENCH_XTEST)
  target_compile_definitions(bench_recording PRIVATE LENSCREST_HAVE_XTEST=1)
endif()
