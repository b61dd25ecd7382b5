# Not a Google benchmark: one fresh process is one measurement of the first sheet after start.
quillary_add_bench(first_sheet_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FirstSheetBench.cpp LIBS quillary_app)
