quillary_add_bench(main_thread_calls_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MainThreadCallsBench.cpp
                  LIBS quillary_appmodel Qt6::DBus)
target_include_directories(main_thread_calls_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
