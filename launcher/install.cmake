# `cmake --install`: both programs side by side in the same bin folder (the launcher starts the
# server found beside itself), the application-menu entry and its icon.
include(GNUInstallDirs)

if(TARGET velmoraconsole)
  install(TARGETS velmoraconsole RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TARGET velmora)
  install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The entry declares no MimeType: as an opener of inode/directory it could take over every folder.
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # Menus and docks ask the icon theme for the size they draw; images/hicolor/ holds the other
  # sizes, rendered from velmora.svg.
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/images/velmora.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
  foreach(size 16 24 32 48 128 256)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/images/hicolor/velmora-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME velmora.png)
  endforeach()
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/images/velmora.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# This folder is added before the top level turns testing on, so it turns it on for itself.
if(VELMORA_BUILD_TESTS)
  enable_testing()
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  add_test(NAME launcher.install
           COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${PROJECT_BINARY_DIR}
                   -D PREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-test
                   -D DESKTOP_FILE_VALIDATE=${DESKTOP_FILE_VALIDATE}
                   -P ${PROJECT_SOURCE_DIR}/tests/launcher/install_check.cmake)
endif()
