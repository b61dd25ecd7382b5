quillary_add_bench(pdf_viewer_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PdfViewerBench.cpp LIBS quillary_app)
