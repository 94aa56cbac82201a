# Parsing an Atom feed into the GData object model, next to a plain libxml2 tree.
# The element classes are the ones the object model's tests declare, and the
# Atom entry and feed classes; the Atom feed is also written back.
lenscrest_bench(bench_gdata
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GdataBench.cpp ${PROJECT_SOURCE_DIR}/tests/src/google/data/GdTestClasses.cpp
  DEPS lc_google_data)
