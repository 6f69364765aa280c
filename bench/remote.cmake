# remote_latency_bench: an OSC message from a liblo client to the drawn frame
# showing its change, at 640 x 360, against a direct dispatch in the same run.
# Needs a display: xvfb-run ./bench/remote_latency_bench
velmora_add_bench(remote_latency_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_latency_bench.cpp LIBS velmora_ui)
