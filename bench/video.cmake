find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
add_executable(video_bench ${CMAKE_CURRENT_SOURCE_DIR}/video_bench.cpp)
target_link_libraries(video_bench PRIVATE velmora_media velmora_render PkgConfig::BENCH_FFMPEG Qt6::Gui Qt6::OpenGL velmora_warnings)

# The picture against the sound heard over minutes of a looping clip, on a
# simulated device; its clip and device come from the media tests' fixtures.
find_package(GTest REQUIRED)
add_executable(av_sync_bench ${CMAKE_CURRENT_SOURCE_DIR}/av_sync_bench.cpp)
target_include_directories(av_sync_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/media)
target_link_libraries(av_sync_bench PRIVATE velmora_media GTest::gtest velmora_warnings)
