quillary_add_bench(quit_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/QuitBench.cpp LIBS quillary_app)
target_include_directories(quit_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app ${PROJECT_SOURCE_DIR}/tests/support)
# It quits the real program.
target_compile_definitions(quit_bench PRIVATE QUILLARY_EXECUTABLE="$<TARGET_FILE:quillary>")
add_dependencies(quit_bench quillary)
