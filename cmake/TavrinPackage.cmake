# tavrin_add_package(NAME TavrinEn RC file.rc [OUTPUT_DIRECTORY dir] [DEPENDS file ...])
# A language package (or a test's package): a resource-only DLL <NAME>.dll holding a string table,
# dialog templates (DIALOGEX) and their descriptions (resources of type QUENDESC named like the
# dialog). Windows tree only. The .rc may include files of lang/ (the one layout) and of its own
# folder; DEPENDS lists the files it includes so that a change rebuilds the package.
function(tavrin_add_package)
  cmake_parse_arguments(P "" "NAME;RC;OUTPUT_DIRECTORY" "DEPENDS" ${ARGN})
  if(NOT TAVRIN_WINDOWS)
    return()
  endif()
  add_library(${P_NAME} SHARED ${P_RC} ${PROJECT_SOURCE_DIR}/cmake/package_entry.c)
  set_target_properties(${P_NAME} PROPERTIES PREFIX "" OUTPUT_NAME ${P_NAME})
  if(P_OUTPUT_DIRECTORY)
    set_target_properties(${P_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  endif()
  target_link_options(${P_NAME} PRIVATE -nostdlib -Wl,--entry=_PackageEntry@12)
  target_link_libraries(${P_NAME} PRIVATE kernel32)
  target_include_directories(${P_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/lang)
  if(P_DEPENDS)
    set_source_files_properties(${P_RC} PROPERTIES OBJECT_DEPENDS "${P_DEPENDS}")
  endif()
endfunction()
