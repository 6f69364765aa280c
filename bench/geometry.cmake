velmora_add_bench(geometry_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/geometry_bench.cpp LIBS velmora_geometry)
