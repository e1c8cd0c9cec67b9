# cmake --install: the executable to bin, the game folder read only to share/quorvanta, the menu
# entry, the icons, the AppStream metadata and the man page; cpack -G DEB packs the same tree.
# Included after GameData.cmake: the game folder is installed file by file from the list of what
# the data build makes, so nothing a run of the build's game wrote there is ever installed.

set(QV_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quorvanta)
set(_qv_read_only OWNER_READ GROUP_READ WORLD_READ)

install(TARGETS quorvanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(_output IN LISTS _qv_game_outputs)
  file(RELATIVE_PATH _relative ${QV_GAME_DIR} ${_output})
  get_filename_component(_folder ${_relative} DIRECTORY)
  # The settings from their source: a run of the build's game may have rewritten its copy.
  if(_relative STREQUAL "Setting.txt")
    set(_output ${QV_DATA_DIR}/Setting.txt)
  endif()
  install(FILES ${_output} DESTINATION ${QV_INSTALL_DATA_DIR}/${_folder}
          PERMISSIONS ${_qv_read_only})
endforeach()

set(QV_LINUX_DIR ${PROJECT_SOURCE_DIR}/resources/linux)
# Where the published copies of docs/screenshots lie, for the AppStream screenshots.
set(QV_SCREENSHOT_URL "https://quorvanta.org/screenshots" CACHE STRING
    "Base URL of the published docs/screenshots, named in the AppStream metadata")
configure_file(${QV_LINUX_DIR}/quorvanta.metainfo.xml ${CMAKE_BINARY_DIR}/linux/quorvanta.metainfo.xml
               @ONLY)

# The icon's PNG sizes, rendered from its SVG.
set(_qv_icon_svg ${QV_LINUX_DIR}/quorvanta.svg)
set(_qv_icons "")
foreach(_size 16 24 32 48 64 128 256)
  set(_png ${CMAKE_BINARY_DIR}/linux/icons/${_size}/quorvanta.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/linux/icons/${_size}
    COMMAND rsvg-convert -w ${_size} -h ${_size} -o ${_png} ${_qv_icon_svg}
    DEPENDS ${_qv_icon_svg}
    COMMENT "Rendering the ${_size} px icon"
    VERBATIM)
  list(APPEND _qv_icons ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
add_custom_target(qv_icons ALL DEPENDS ${_qv_icons})

install(FILES ${_qv_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QV_LINUX_DIR}/quorvanta.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/linux/quorvanta.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QV_LINUX_DIR}/quorvanta.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The Debian package: its dependencies come from the shared libraries the executable links
# (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_PACKAGE_NAME quorvanta)
set(CPACK_PACKAGE_VENDOR "Quorvanta")
set(CPACK_PACKAGE_CONTACT "Quorvanta developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "2D fishing action game")
set(CPACK_PACKAGE_DESCRIPTION
    "Walk the angler along the shore, strike on the timed power meter, build a chain of fish on one line and land it for a multiplied score; fight off enemies with ground bait and electric balls; local and online high-score tables across three stages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The dialogs' Japanese texts need a font that has them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-cjk)
set(CPACK_STRIP_FILES ON)
include(CPack)
