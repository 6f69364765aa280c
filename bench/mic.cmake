# mic_latency_bench: from a sound written into a capture device to the live
# input's frame() (level, kick), beside the time the samples take to reach the
# input's ring at all. Starts a private PulseAudio server (package pulseaudio)
# with a pipe source, as the device tests do.
velmora_add_bench(mic_latency_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/mic_latency_bench.cpp LIBS velmora_audio_io)
target_include_directories(mic_latency_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/audio_io)
