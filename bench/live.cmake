# Live input latency against FFmpeg's own command on the same stream, and the
# memory over a long run.
add_executable(live_latency_bench ${CMAKE_CURRENT_SOURCE_DIR}/live_latency_bench.cpp)
target_link_libraries(live_latency_bench PRIVATE velmora_media velmora_render Qt6::Gui Qt6::OpenGL velmora_warnings)
