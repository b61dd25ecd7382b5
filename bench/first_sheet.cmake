# Not a Google benchmark: one fresh process is one measurement of the first sheet after start.
quillary_add_bench(first_sheet_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FirstSheetBench.cpp LIBS quillary_app)
target_include_directories(first_sheet_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app)
