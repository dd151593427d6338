# Installs what the game needs beside its executable: the resource folder
# (found at <prefix>/share/zorvelo at run time), a desktop entry and the icon.
install(DIRECTORY ${ZORVELO_RESOURCE_DIR}/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvelo)
install(FILES ${PROJECT_SOURCE_DIR}/app/zorvelo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZORVELO_RESOURCE_DIR}/IconPict.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
  RENAME zorvelo.png)
