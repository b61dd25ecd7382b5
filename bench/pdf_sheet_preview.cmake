# Not a Google benchmark: the sheet is put up once per message length, in one process.
quillary_add_bench(pdf_sheet_preview_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PdfSheetPreviewBench.cpp
                  LIBS quillary_app)
target_include_directories(pdf_sheet_preview_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app)
