# What a package installs besides the programs and the man pages, and the packages themselves:
# a Debian package through CPack on Linux (tools/build-deb.sh), an MSI through wixl for the
# Windows build (tools/build-msi.sh).
if(WIN32)
  # Every program carries a version resource with the project's version.
  enable_language(RC)
  foreach(entry "korvelholsvc|Korvel HIC Online Service" "holclient|Korvel HIC Online client tool"
                "tarnex|Stand-in child program for tests")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 KORVEL_RC_NAME)
    list(GET entry 1 KORVEL_RC_DESCRIPTION)
    set(KORVEL_RC_FILE "${KORVEL_RC_NAME}.exe")
    set(rc ${CMAKE_BINARY_DIR}/packaging/${KORVEL_RC_NAME}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${rc} @ONLY)
    target_sources(${KORVEL_RC_NAME} PRIVATE ${rc})
  endforeach()
else()
  # The packaged unit is the one /INSTALL writes, for the installed program, with the exchange
  # directories of the sample settings writable.
  add_executable(korvel_write_unit ${PROJECT_SOURCE_DIR}/packaging/write_unit.cpp)
  target_link_libraries(korvel_write_unit PRIVATE korvel_platform korvel_util korvel_warnings)
  set_target_properties(korvel_write_unit PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                     ${CMAKE_BINARY_DIR}/packaging)
  set(KORVEL_PACKAGED_UNIT ${CMAKE_BINARY_DIR}/packaging/KorvelHOLService.service)
  add_custom_command(
    OUTPUT ${KORVEL_PACKAGED_UNIT}
    COMMAND korvel_write_unit ${CMAKE_INSTALL_PREFIX}/${KORVEL_INSTALL_PROGRAM_DIR}/korvelholsvc
            /srv/korvelholsvc > ${KORVEL_PACKAGED_UNIT}
    DEPENDS korvel_write_unit VERBATIM)
  add_custom_target(packaged_unit ALL DEPENDS ${KORVEL_PACKAGED_UNIT})

  option(KORVEL_INSTALL_SYSTEM_FILES
         "Install the systemd unit and the sample settings file into the system's directories" OFF)
  if(KORVEL_INSTALL_SYSTEM_FILES)
    find_package(PkgConfig REQUIRED)
    pkg_get_variable(KORVEL_SYSTEMD_UNIT_DIR systemd systemdsystemunitdir)
    if(NOT KORVEL_SYSTEMD_UNIT_DIR)
      set(KORVEL_SYSTEMD_UNIT_DIR /lib/systemd/system)
    endif()
    install(FILES ${KORVEL_PACKAGED_UNIT} DESTINATION ${KORVEL_SYSTEMD_UNIT_DIR})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/korvelholsvc.inf
            DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/korvelholsvc)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME korvelholsvc)
  set(CPACK_PACKAGE_VENDOR "Korvel")
  set(KORVEL_PACKAGE_MAINTAINER "Korvel HOL maintainers <korvelholsvc@korvel.example.com>"
      CACHE STRING "Maintainer field of the Debian package")
  set(CPACK_PACKAGE_CONTACT "${KORVEL_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "relay service for the HIC Online channel")
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
         "The Korvel HIC Online Service relays requests of a client application to\n"
         "the HIC Online channel through exchange directories: it checks each request\n"
         "against pre-shared keys, starts the vendor's child program for it and\n"
         "publishes the answer. The package holds the service with its confined\n"
         "systemd unit and the client tool holclient; the child program tarnex.exe\n"
         "comes from its vendor.")
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION admin)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "init-system-helpers (>= 1.54~)")
  set(KORVEL_DEBIAN_CONTROL ${CMAKE_BINARY_DIR}/packaging/debian)
  foreach(script postinst prerm postrm conffiles)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${script}
                   ${KORVEL_DEBIAN_CONTROL}/${script} COPYONLY)
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${KORVEL_DEBIAN_CONTROL}/postinst ${KORVEL_DEBIAN_CONTROL}/prerm
      ${KORVEL_DEBIAN_CONTROL}/postrm ${KORVEL_DEBIAN_CONTROL}/conffiles)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  # Debian wants a copyright file and a compressed changelog in the package's doc directory.
  set(KORVEL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/korvelholsvc)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${KORVEL_DOC_DIR})
  set(KORVEL_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(
    OUTPUT ${KORVEL_CHANGELOG}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${KORVEL_CHANGELOG}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
  add_custom_target(packaged_changelog ALL DEPENDS ${KORVEL_CHANGELOG})
  install(FILES ${KORVEL_CHANGELOG} DESTINATION ${KORVEL_DOC_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/korvelholsvc.inf
          DESTINATION ${KORVEL_DOC_DIR}/examples)

  include(CPack)
endif()
