velmora_add_bench(fractal_engine_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fractal_engine_bench.cpp
  LIBS velmora_fractal_engine velmora_scene Qt6::Gui Qt6::OpenGL)
velmora_add_bench(generator_cost_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/generator_cost_bench.cpp
  LIBS velmora_fractal_engine Qt6::Gui Qt6::OpenGL)
velmora_add_bench(local_simulation_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/local_simulation_bench.cpp
  LIBS velmora_fractal_engine velmora_fractal_local Qt6::Gui Qt6::OpenGL)
