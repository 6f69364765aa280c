# overlay_bench: one pointer move of a corner drag over 10 surfaces and 8
# zones (dispatch, overlay repaint, whole frame), in microseconds of the
# interface thread. Needs a display: xvfb-run ./bench/overlay_bench
velmora_add_bench(overlay_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/overlay_bench.cpp LIBS velmora_ui)
