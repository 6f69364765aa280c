# quit_bench: from the confirmed "Quitter" to the end of the teardown, the
# program against a bare OpenGL window (Xvfb, private PulseAudio server).
velmora_add_bench(quit_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quit_bench.cpp LIBS velmora_ui)
target_include_directories(quit_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/audio_io ${CMAKE_SOURCE_DIR}/tests/media)
