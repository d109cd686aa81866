# Help, Contents, About and the language entry (library tavrin_help), included by panel/CMakeLists.txt
# in the Windows tree. The messages go through the application's message function.
add_library(tavrin_help STATIC help.cpp help_shell.cpp)
target_include_directories(tavrin_help PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavrin_help PUBLIC tavrin_panel tavrin_app_main tavrin_dialog tavrin_store shell32)

# The real panel of the real packages in a folder of its own: copies of the four packages, and only
# the help files a test puts there. The program carries the executable's resources (menu, version)
# and exports the help callbacks by plain name.
set(HELP_TEST_DIR ${CMAKE_CURRENT_BINARY_DIR}/tests/help)
tavrin_add_test(NAME panel_help_test SOURCES tests/help_test.cpp
  LIBS tavrin_help tavrin_resources tavrin_heap tavrin_dialog_answers WINDOWS_ONLY)
target_compile_definitions(panel_help_test PRIVATE HELP_TEST_PRODUCT_VERSION="${PROJECT_VERSION}")
set(HELP_TEST_DEF ${CMAKE_CURRENT_SOURCE_DIR}/tests/help_test.def)
target_link_options(panel_help_test PRIVATE -Wl,--kill-at ${HELP_TEST_DEF})
set_target_properties(panel_help_test PROPERTIES LINK_DEPENDS ${HELP_TEST_DEF}
  RUNTIME_OUTPUT_DIRECTORY ${HELP_TEST_DIR})
foreach(package TavrinEn TavrinNl TavrinFr TavrinGe)
  add_dependencies(panel_help_test ${package})
  add_custom_command(TARGET panel_help_test POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${package}> ${HELP_TEST_DIR})
endforeach()
