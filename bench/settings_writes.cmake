quillary_add_bench(settings_writes_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SettingsWritesBench.cpp
                  LIBS quillary_kit quillary_core)
target_include_directories(settings_writes_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
