# interaction_latency_bench: the demonstration scene in the real window at
# 1920 x 1080, a digit key and a corner drag to the frame that shows them,
# against the same scene of still pictures, and the generators' frames per
# second before (drawn on the interface thread) and after (render thread).
# Needs a display: bench/interaction_latency.sh
velmora_add_bench(interaction_latency_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/interaction_latency_bench.cpp LIBS velmora_ui)
