quillary_add_bench(chat_pdf_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ChatPDFBench.cpp
                  LIBS quillary_core PkgConfig::CAIRO PkgConfig::PANGO)
