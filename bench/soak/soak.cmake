# Soak tests of the running program, outside CI; scripts/soak builds and runs
# them under Xvfb.
# soak_window: the real window driven at random with Qt events for minutes;
# resident memory after one minute and at the end, the autosave read back.
add_executable(soak_window ${CMAKE_CURRENT_LIST_DIR}/soak_window.cpp)
target_link_libraries(soak_window PRIVATE velmora_ui Qt6::Test velmora_warnings)
# soak_kill: the velmora program killed at random moments while xdotool edits;
# every autosave must read back and be what the next start restores.
add_executable(soak_kill ${CMAKE_CURRENT_LIST_DIR}/soak_kill.cpp)
target_link_libraries(soak_kill PRIVATE velmora_scene velmora_host velmora_warnings)
