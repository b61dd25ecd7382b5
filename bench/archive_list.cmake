quillary_add_bench(archive_list_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ArchiveListBench.cpp
                  LIBS quillary_app)
target_include_directories(archive_list_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app ${PROJECT_SOURCE_DIR}/tests/support)
