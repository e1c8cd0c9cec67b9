# cmake --install: the executable to bin, the game folder to QV_INSTALL_DATA_DIR (share/quorvanta),
# the menu entry, the icons, the AppStream metadata, the man page and the licence. The Debian
# packages (debian/, built by dpkg-buildpackage) split the same tree. A distribution's layout (the
# packages', as debian/rules configures it) moves the executable and the game folder:
#   -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games
# Everything a desktop or man looks for follows DATAROOTDIR, which stays share.
# Included after GameData.cmake: the game folder is installed file by file from the list of what
# the data build makes, so nothing a run of the build's game wrote there is ever installed.

install(TARGETS quorvanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The data files are 0644, read only by ownership like every packaged file: root owns them in a
# system prefix, and the installed game never writes there (its player's folder takes the writes).
foreach(_output IN LISTS _qv_game_outputs)
  file(RELATIVE_PATH _relative ${QV_GAME_DIR} ${_output})
  get_filename_component(_folder ${_relative} DIRECTORY)
  # The settings from their source: a run of the build's game may have rewritten its copy.
  if(_relative STREQUAL "Setting.txt")
    set(_output ${QV_DATA_DIR}/Setting.txt)
  endif()
  install(FILES ${_output} DESTINATION ${QV_INSTALL_DATA_DIR}/${_folder})
endforeach()

set(QV_LINUX_DIR ${PROJECT_SOURCE_DIR}/resources/linux)
set(QV_APP_ID org.quorvanta.quorvanta)
# The project's addresses: placeholders in a reserved domain until there is a real one, so that
# nothing names a host that is not ours. A distributor sets the real ones.
set(QV_HOMEPAGE_URL "https://quorvanta.example" CACHE STRING
    "The project's homepage, named in the AppStream metadata")
set(QV_SCREENSHOT_URL "${QV_HOMEPAGE_URL}/screenshots" CACHE STRING
    "Base URL of the published docs/screenshots, named in the AppStream metadata")
configure_file(${QV_LINUX_DIR}/${QV_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/linux/${QV_APP_ID}.metainfo.xml @ONLY)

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
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
# The man page gzipped the way Debian wants it: best compression, no name or time in the header,
# so the same sources give the same bytes.
set(_qv_gzipped "")
foreach(_pair "${QV_LINUX_DIR}/quorvanta.6|quorvanta.6.gz")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _source)
  list(GET _pair 1 _gz)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/linux/${_gz}
    COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh ${_source} ${CMAKE_BINARY_DIR}/linux/${_gz}
    DEPENDS ${_source}
    COMMENT "Compressing ${_gz}"
    VERBATIM)
  list(APPEND _qv_gzipped ${CMAKE_BINARY_DIR}/linux/${_gz})
endforeach()
add_custom_target(qv_icons ALL DEPENDS ${_qv_icons} ${_qv_gzipped})

install(FILES ${_qv_icon_svg} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${QV_LINUX_DIR}/${QV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/linux/${QV_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/linux/quorvanta.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# GNUInstallDirs would name the folder after the project, "Quorvanta"; the package's is lower case.
if(CMAKE_INSTALL_DOCDIR STREQUAL "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvanta)
endif()
# The packages carry the licence in debian/copyright instead (debian/not-installed).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
