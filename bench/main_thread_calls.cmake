quillary_add_bench(main_thread_calls_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MainThreadCallsBench.cpp
                  LIBS quillary_appmodel Qt6::DBus)
