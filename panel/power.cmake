# The power switch (Windows tree): CB_On, CB_Off, CB_Cross with the panel window's procedure, CB_Port,
# and the worker thread's entry. Included by panel/CMakeLists.txt after its own Windows check.
add_library(tavrin_power STATIC power_switch.cpp power_guard.cpp power_port.cpp power_cable.cpp)
target_include_directories(tavrin_power PUBLIC ${PROJECT_SOURCE_DIR})
# The message function (quenDoMessageFmtEx) and the texts (LoadText) come from the main procedure's
# library, which the executable links after the panel's libraries.
target_link_libraries(tavrin_power PUBLIC tavrin_disk_recovery tavrin_dialog tavrin_store tavrin_drive tavrin_line tavrin_discovery user32 advapi32)

# The power switch on the real panel: the English package's dialog beside the test program, with the
# panel's pictures, the executable's menu and the decorations and bitmap fields of the panel. The
# drive's port and the machine's port are two COM ports of a Wine prefix of the test's own, joined by
# power_null_modem.py (the test remembers the port in that prefix's registry).
set(POWER_TEST_DIR ${CMAKE_CURRENT_BINARY_DIR}/power-tests)
set(POWER_TEST_DEF ${CMAKE_CURRENT_SOURCE_DIR}/tests/power_test.def)
add_executable(power_switch_test tests/power_switch_test.cpp tests/power_panel_harness.cpp)
target_link_libraries(power_switch_test PRIVATE tavrin_power tavrin_panel tavrin_bitmap tavrin_resources
  tavrin_app_main tavrin_heap tavrin_dialog_answers gtest)
target_link_options(power_switch_test PRIVATE -Wl,--kill-at ${POWER_TEST_DEF})
set_target_properties(power_switch_test PROPERTIES LINK_DEPENDS ${POWER_TEST_DEF}
  RUNTIME_OUTPUT_DIRECTORY ${POWER_TEST_DIR})
tavrin_copy_pictures(power_switch_test)
# The four packages (the status texts of each must fit the status line) and the D2XX stand-in beside
# the test program, for the cables plugged in and out while the panel runs; copied again whenever
# one of them is built anew.
set(power_test_files)
foreach(package TavrinEn TavrinNl TavrinFr TavrinGe)
  add_custom_command(OUTPUT ${POWER_TEST_DIR}/${package}.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${POWER_TEST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${package}> ${POWER_TEST_DIR}/${package}.dll
    DEPENDS ${package} $<TARGET_FILE:${package}>)
  list(APPEND power_test_files ${POWER_TEST_DIR}/${package}.dll)
endforeach()
add_custom_command(OUTPUT ${POWER_TEST_DIR}/ftd2xx.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${POWER_TEST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tavrin_ftd2xx> ${POWER_TEST_DIR}/ftd2xx.dll
  DEPENDS tavrin_ftd2xx $<TARGET_FILE:tavrin_ftd2xx>)
add_custom_target(power_switch_test_files ALL DEPENDS ${power_test_files} ${POWER_TEST_DIR}/ftd2xx.dll)
add_dependencies(power_switch_test power_switch_test_files)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME power_switch_test
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/power_null_modem.py
          --prefix ${CMAKE_CURRENT_BINARY_DIR}/wineprefix-power --drive 61 --machine 62
          -- ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:power_switch_test>)
set_tests_properties(power_switch_test PROPERTIES TIMEOUT 600)
