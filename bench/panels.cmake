# panels_bench: interface-thread cost of refreshing the scene list's sections
# after one change, against a bare dispatch. Needs a display:
# xvfb-run ./bench/panels_bench
velmora_add_bench(panels_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/panels_bench.cpp LIBS velmora_ui)
target_include_directories(panels_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
