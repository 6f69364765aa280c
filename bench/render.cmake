velmora_add_bench(render_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp LIBS velmora_render Qt6::Gui Qt6::OpenGL)
velmora_add_bench(warp_mesh_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/warp_mesh_bench.cpp LIBS velmora_render Qt6::Gui Qt6::OpenGL)
