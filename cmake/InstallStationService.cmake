# Run by `cmake --install` (see StationService.cmake) once the prefix is
# known: the service's system unit, naming the installed executable.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(LURN_SERVICE_EXECUTABLE "${prefix}/${LURN_INSTALL_SBINDIR}/lurnd")
set(LURN_README "${prefix}/${LURN_INSTALL_DOCDIR}/README.md")
configure_file(${LURN_DATA_DIR}/lurnd.service.in ${LURN_SERVICE_WORK_DIR}/lurnd.service @ONLY)
# systemd looks for system units of packages in <prefix>/lib/systemd/system
# for /usr and /usr/local.
file(INSTALL DESTINATION "${prefix}/lib/systemd/system" TYPE FILE
    FILES ${LURN_SERVICE_WORK_DIR}/lurnd.service)

# The PAM lines for a display manager's PAM file, naming the installed login
# checker (the file names it where the package puts it, /usr/lib/lurn); only
# put in <datadir>/lurn/pam: a display manager's own files change on the
# operator's command (lurn-station-setup), never the package's.
file(READ ${LURN_DATA_DIR}/pam/lurn-login pam_lines)
string(REPLACE "/usr/lib/lurn/lurn-login-check" "${prefix}/lib/lurn/lurn-login-check"
    pam_lines "${pam_lines}")
file(WRITE ${LURN_SERVICE_WORK_DIR}/lurn-login "${pam_lines}")
file(INSTALL DESTINATION "${prefix}/${LURN_INSTALL_DATADIR}/lurn/pam" TYPE FILE
    FILES ${LURN_SERVICE_WORK_DIR}/lurn-login)
