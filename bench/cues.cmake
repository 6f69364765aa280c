# cue_fade_bench: interface-thread time per display frame during a fade of
# ten surfaces, against a bare frame. Needs a display:
# xvfb-run ./bench/cue_fade_bench
velmora_add_bench(cue_fade_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/cue_fade_bench.cpp LIBS velmora_ui)
