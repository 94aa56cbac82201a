# 100,000 characters typed into the mail body and the feedback forms'
# growing editor: a key's cost at the start against at the end.
lenscrest_bench(bench_typing SOURCES ${CMAKE_CURRENT_LIST_DIR}/TypingBench.cpp DEPS plat_ui lc_feedback_ui)
