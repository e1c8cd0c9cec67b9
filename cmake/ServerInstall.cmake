# cmake --install --component server: the high-score server, its man page, its settings file,
# its systemd unit and its system user, each where a Debian package wants it:
#   ${CMAKE_INSTALL_BINDIR}/quorvanta-server
#   ${CMAKE_INSTALL_MANDIR}/man6/quorvanta-server.6
#   ${CMAKE_INSTALL_SYSCONFDIR}/quorvanta/server.conf
#   lib/systemd/system/quorvanta-server.service
#   lib/sysusers.d/quorvanta-server.conf
set(QV_SERVER_DIST ${PROJECT_SOURCE_DIR}/resources/server)
set(QV_SERVER_BIN ${CMAKE_INSTALL_FULL_BINDIR}/quorvanta-server)
# /etc for a /usr prefix, as GNUInstallDirs has it.
set(QV_SERVER_CONF ${CMAKE_INSTALL_FULL_SYSCONFDIR}/quorvanta/server.conf)
configure_file(${QV_SERVER_DIST}/quorvanta-server.service.in
               ${CMAKE_BINARY_DIR}/server/quorvanta-server.service @ONLY)
install(TARGETS quorvanta-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES ${QV_SERVER_DIST}/quorvanta-server.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
        COMPONENT server)
install(FILES ${QV_SERVER_DIST}/server.conf DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/quorvanta
        COMPONENT server)
install(FILES ${CMAKE_BINARY_DIR}/server/quorvanta-server.service
        DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${QV_SERVER_DIST}/quorvanta-server.sysusers DESTINATION lib/sysusers.d
        RENAME quorvanta-server.conf COMPONENT server)
