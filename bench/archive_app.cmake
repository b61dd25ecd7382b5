quillary_add_bench(archive_app_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ArchiveAppBench.cpp
                  LIBS quillary_app PkgConfig::CAIRO)
target_include_directories(archive_app_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app ${PROJECT_SOURCE_DIR}/tests/support)
