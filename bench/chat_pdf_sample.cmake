# Not a benchmark: the program behind scripts/sample-pdf, built here so it keeps compiling.
add_executable(chat_pdf_sample ${CMAKE_CURRENT_SOURCE_DIR}/ChatPDFSample.cpp)
target_link_libraries(chat_pdf_sample PRIVATE quillary_core Qt6::Gui)
