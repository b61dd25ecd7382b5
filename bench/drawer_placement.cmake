quillary_add_bench(drawer_placement_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DrawerPlacementBench.cpp
                  LIBS quillary_automation quillary_sim)
