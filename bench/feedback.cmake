# A feedback service reply of 1000 ideas read by the feedback client's parser,
# next to the other two JSON readers of the application.
lenscrest_bench(bench_feedback SOURCES ${CMAKE_CURRENT_LIST_DIR}/FeedbackBench.cpp DEPS lc_feedback_json lc_json)
