quillary_add_bench(archive_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SavedTranscriptBench.cpp LIBS quillary_core)
