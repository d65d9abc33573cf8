# Man pages from their scdoc sources in docs/man, built and installed when scdoc is found.
find_program(SCDOC_EXECUTABLE scdoc)
if(SCDOC_EXECUTABLE)
  set(KORVEL_MAN_PAGES korvelholsvc.8 korvelholsvc.inf.5 holclient.1)
  set(KORVEL_MAN_OUTPUTS)
  foreach(page IN LISTS KORVEL_MAN_PAGES)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd)
    set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
    string(REGEX MATCH "[0-9]$" section "${page}")
    # Compressed without a time stamp, as Debian installs man pages.
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND sh -c "${SCDOC_EXECUTABLE} < \"$1\" | gzip -9n > \"$2\"" scdoc
                               ${source} ${output}
                       DEPENDS ${source} VERBATIM)
    list(APPEND KORVEL_MAN_OUTPUTS ${output})
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(man ALL DEPENDS ${KORVEL_MAN_OUTPUTS})
else()
  message(STATUS "scdoc not found: no man pages")
endif()
