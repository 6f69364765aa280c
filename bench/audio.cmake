# audio_bench: the per-frame audio steps (live analysis, soundtrack features,
# shaping) and the analyser transforms, in microseconds.
# soundtrack_bench: a 20-minute stereo mp3 analysed start to end, against
# `ffmpeg` decoding the same file and `aubio tempo` (package aubio-tools), with
# the analysis's peak memory.
# soundtrack_cache_bench: the same track analysed once and saved in the disk
# cache, against reading it back as the next run does.
velmora_add_bench(audio_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp LIBS velmora_audio)
if(UNIX)  # times child processes with fork and wait4
  velmora_add_bench(soundtrack_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundtrack_bench.cpp LIBS velmora_media)
  # evicts its entry from the system's file cache with posix_fadvise
  velmora_add_bench(soundtrack_cache_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundtrack_cache_bench.cpp LIBS velmora_media)
endif()
