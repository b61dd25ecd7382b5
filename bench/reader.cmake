quillary_add_bench(reader_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ChatTranscriptBench.cpp LIBS quillary_core)
target_include_directories(reader_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
