# The timecode chase against a drifting desk over minutes, and the LTC
# decoder's cost; the clip comes from the media tests' fixtures.
find_package(GTest REQUIRED)
add_executable(sync_bench ${CMAKE_CURRENT_SOURCE_DIR}/sync_bench.cpp)
target_include_directories(sync_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/media)
target_link_libraries(sync_bench PRIVATE velmora_media velmora_sync GTest::gtest velmora_warnings)
