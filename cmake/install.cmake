# install.cmake - installing the program as any other (CMakeLists.txt includes
# this in the Linux build):
#
#   cmake --install BUILD --prefix P        (DESTDIR=... for a staging folder)
#
#   P/games/vorpaline                                  the program
#   P/share/games/vorpaline/                           data/
#   P/share/man/man6/vorpaline.6                       the manual page
#   P/share/applications/vorpaline.desktop             the menu entry
#   P/share/icons/hicolor/SIZExSIZE/apps/vorpaline.png 48, 64, 128, 256
#   P/share/metainfo/org.vorpaline.vorpaline.metainfo.xml
#   P/share/doc/vorpaline/README.md, LICENSE
#
# The program finds its data from its own folder (share/games/vorpaline above
# it: driver/data_search.h), so the two places below go together and the
# installed tree works wherever it is unpacked.
include(GNUInstallDirs)
set(VORPALINE_GAMES_DIR games)
set(VORPALINE_DATA_DIR share/games/vorpaline)

install(TARGETS vorpaline RUNTIME DESTINATION ${VORPALINE_GAMES_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${VORPALINE_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/vorpaline.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/vorpaline.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
foreach(size 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/vorpaline-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps RENAME vorpaline.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/desktop/org.vorpaline.vorpaline.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
