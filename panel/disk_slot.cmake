# The disk slot (included by panel/CMakeLists.txt, Windows tree): library tavrin_disk_slot with
# CB_Load, CB_Eject, CB_NewDisk and CB_RecentDisk, where its file dialogs start, the recent disks in
# the registry and the File menu, and its tests.
add_library(tavrin_disk_slot STATIC disk_slot.cpp disk_folders.cpp recent_disks_win32.cpp)
target_include_directories(tavrin_disk_slot PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavrin_disk_slot PUBLIC tavrin_disk_recovery tavrin_recent_disks tavrin_opensave tavrin_dialog
  tavrin_drive tavrin_heap tavrin_store tavrin_app_core shell32 advapi32 user32)

# The recovery copy of the panel's drive and the putting of an image into the slot, which the power
# switch's window procedure reaches too (library tavrin_disk_recovery).
add_library(tavrin_disk_recovery STATIC disk_recovery.cpp slot_insert.cpp)
target_include_directories(tavrin_disk_recovery PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavrin_disk_recovery PUBLIC tavrin_recovery tavrin_dialog tavrin_drive tavrin_heap tavrin_store shell32)

# The callbacks driven through the real framework: a test package with a slot like the panel's (the
# "Disk" bitmap field, Load, Eject as a colour button, New disk) and the message texts, beside the
# test program with the panel's pictures. The program exports the callbacks by plain name
# (disk_slot_test.def) and links the main procedure's library for the message function and the
# language package's texts.
set(DISK_SLOT_TEST_DIR ${CMAKE_CURRENT_BINARY_DIR}/disk-slot)
tavrin_add_package(NAME SlotTest RC tests/disk_slot_test_package.rc
  OUTPUT_DIRECTORY ${DISK_SLOT_TEST_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/disk_slot_test.desc ${CMAKE_CURRENT_SOURCE_DIR}/tests/disk_slot_test_ids.h)
tavrin_add_test(NAME disk_slot_test WINDOWS_ONLY
  SOURCES tests/disk_slot_test.cpp ${PROJECT_SOURCE_DIR}/Common/opensave/tests/bpd_file_faults.cpp
  LIBS tavrin_disk_slot tavrin_panel tavrin_bitmap tavrin_app_main tavrin_dialog_answers)
set(DISK_SLOT_TEST_DEF ${CMAKE_CURRENT_SOURCE_DIR}/tests/disk_slot_test.def)
target_link_options(disk_slot_test PRIVATE -Wl,--kill-at ${DISK_SLOT_TEST_DEF})
set_target_properties(disk_slot_test PROPERTIES LINK_DEPENDS ${DISK_SLOT_TEST_DEF}
  RUNTIME_OUTPUT_DIRECTORY ${DISK_SLOT_TEST_DIR})
add_dependencies(disk_slot_test SlotTest)
tavrin_copy_pictures(disk_slot_test)
