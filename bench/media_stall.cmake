# The interface thread's stall while a surface on a stalled file is removed.
add_executable(media_stall_bench ${CMAKE_CURRENT_SOURCE_DIR}/media_stall_bench.cpp)
target_link_libraries(media_stall_bench PRIVATE velmora_ui velmora_media velmora_warnings)
