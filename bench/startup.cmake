# The application's start to its first frame and its peak memory, each run
# as a process of its own, next to the shared raw-GL reference program.
add_executable(raw-gl-limit ${CMAKE_CURRENT_LIST_DIR}/raw-gl-limit.c)
target_link_libraries(raw-gl-limit PRIVATE EGL GLESv2)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/raw-gl-limit.c PROPERTIES COMPILE_OPTIONS "-w")
lenscrest_bench(bench_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
target_include_directories(bench_startup PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_startup PRIVATE LENSCREST_PROGRAM="$<TARGET_FILE:lenscrest>"
  RAW_GL_PROGRAM="$<TARGET_FILE:raw-gl-limit>")
add_dependencies(bench_startup lenscrest raw-gl-limit)
