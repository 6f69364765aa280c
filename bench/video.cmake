find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
add_executable(video_bench ${CMAKE_CURRENT_SOURCE_DIR}/video_bench.cpp)
target_link_libraries(video_bench PRIVATE velmora_media velmora_render PkgConfig::BENCH_FFMPEG Qt6::Gui Qt6::OpenGL velmora_warnings)
