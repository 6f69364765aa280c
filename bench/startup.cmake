# Start-up against a bare Qt full-screen OpenGL window (Xvfb).
add_executable(startup_bare_window ${CMAKE_CURRENT_LIST_DIR}/startup_bare_window.cpp)
target_link_libraries(startup_bare_window PRIVATE velmora_host velmora_render Qt6::Widgets Qt6::OpenGLWidgets velmora_warnings)
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE velmora_warnings)
add_dependencies(startup_bench startup_bare_window velmora)
