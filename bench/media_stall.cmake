# The interface thread's stall while a surface on a stalled file is removed.
add_executable(media_stall_bench ${CMAKE_CURRENT_SOURCE_DIR}/media_stall_bench.cpp)
target_link_libraries(media_stall_bench PRIVATE velmora_ui velmora_media velmora_warnings)

# Turning a decoded picture upright, against a bare copy.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_AVUTIL REQUIRED IMPORTED_TARGET libavutil)
velmora_add_bench(frame_orientation_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frame_orientation_bench.cpp
  LIBS velmora_media PkgConfig::BENCH_AVUTIL)
