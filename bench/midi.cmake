# midi_latency_bench: a MIDI control change from a controller's port on a
# private JACK server to the drawn frame showing its change, at 640 x 360,
# against a direct dispatch in the same run.
# Needs a display and jackd: xvfb-run ./bench/midi_latency_bench
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_MIDI REQUIRED IMPORTED_TARGET rtmidi jack)
velmora_add_bench(midi_latency_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/midi_latency_bench.cpp LIBS velmora_ui PkgConfig::BENCH_MIDI)
