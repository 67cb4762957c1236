# The Debian packages, made by CPack from the same install rules as "cmake --install": "cmake --workflow --preset
# package" configures for /usr, builds and writes build/package/corvane-website_<version>_<arch>.deb (the
# application's component) and gnome-shell-extension-corvane-website_<version>_all.deb (the GNOME Shell
# extension's).

# What Debian keeps beside every package's documentation: the licence and the compressed changelog.
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
    VERBATIM)
add_custom_target(corvane_package_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(CORVANE_EXTENSION_PACKAGE gnome-shell-extension-corvane-website)
if(NOT CORVANE_GNOME_SHELL_EXTENSION STREQUAL "none")
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CORVANE_EXTENSION_PACKAGE} COMPONENT gnome_shell_extension)
endif()

# Removing the package ends the running instances, and removing or upgrading it gives the sleep flag back first (see
# prerm.in).
set(CORVANE_PROGRAM_PATH "${CMAKE_INSTALL_FULL_BINDIR}/CorvaneWebsite")
configure_file(${CMAKE_CURRENT_LIST_DIR}/prerm.in ${CMAKE_CURRENT_BINARY_DIR}/maintainer/prerm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
# Installing and removing the package makes the hicolor icon cache again (see postinst and postrm).
foreach(script postinst postrm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${script} ${CMAKE_CURRENT_BINARY_DIR}/maintainer/${script} COPYONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                    WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL application)
set(CPACK_PACKAGE_NAME corvane-website)
set(CPACK_PACKAGE_VENDOR Quenmoor)
set(CPACK_PACKAGE_CONTACT "Quenmoor <packages@quenmoor.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The application.
set(CPACK_DEBIAN_APPLICATION_PACKAGE_NAME corvane-website)
# Each package's summary is the first line of its description, in lines short enough for package managers to show
# as they are. (No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put that one above every component's.)
set(CPACK_DEBIAN_APPLICATION_DESCRIPTION [[keep the computer awake on demand from the tray
Corvane Website is a tray utility that keeps the computer awake: until
stopped, for 30 minutes, 1 hour, 2 hours or a chosen number of minutes,
while chosen applications run, or inside a daily time window. A closed-lid
mode keeps the machine awake with its lid shut; the CorvaneWatchdog agent
gives sleep back if the application dies while it holds that machine-wide
flag. A command line and a D-Bus interface start, stop and query sessions
from scripts.]])
set(CPACK_DEBIAN_APPLICATION_PACKAGE_SHLIBDEPS ON)
# Qt finds its platform plugins at run time, and the tray opens the sound server's client library only when the
# sound trigger asks what plays and the X screen saver extension's only without a screen saver service, so no
# library dependency names them.
set(CPACK_DEBIAN_APPLICATION_PACKAGE_DEPENDS "qt6-qpa-plugins, libpulse0, libxss1")
# Closed-lid mode runs its helper through sudo, and the helper works through systemd; everything else runs
# without them. The session bus of a user session comes with dbus-user-session; Qt's own translations give the
# menus' modifier names in the user's language.
set(CPACK_DEBIAN_APPLICATION_PACKAGE_RECOMMENDS "sudo, systemd, dbus-user-session, qt6-translations-l10n")
set(CPACK_DEBIAN_APPLICATION_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/maintainer/prerm
                                                  ${CMAKE_CURRENT_BINARY_DIR}/maintainer/postinst
                                                  ${CMAKE_CURRENT_BINARY_DIR}/maintainer/postrm)

# The GNOME Shell extension: plain files for the Shell of the versions its build is for.
if(NOT CORVANE_GNOME_SHELL_EXTENSION STREQUAL "none")
    list(APPEND CPACK_COMPONENTS_ALL gnome_shell_extension)
    set(CPACK_DEBIAN_GNOME_SHELL_EXTENSION_PACKAGE_NAME ${CORVANE_EXTENSION_PACKAGE})
    set(CPACK_DEBIAN_GNOME_SHELL_EXTENSION_PACKAGE_ARCHITECTURE all)
    set(CPACK_DEBIAN_GNOME_SHELL_EXTENSION_PACKAGE_SECTION gnome)
    if(CORVANE_GNOME_SHELL_EXTENSION STREQUAL "imports")
        set(corvane_shell_versions "gnome-shell (>= 43), gnome-shell (<< 45)")
    else()
        set(corvane_shell_versions "gnome-shell (>= 45)")
    endif()
    # It shows the application, over the application's D-Bus interface of this version or a later one.
    set(CPACK_DEBIAN_GNOME_SHELL_EXTENSION_PACKAGE_DEPENDS
        "${corvane_shell_versions}, corvane-website (>= ${PROJECT_VERSION})")
    set(CPACK_DEBIAN_GNOME_SHELL_EXTENSION_DESCRIPTION [[show Corvane Website in GNOME Shell's top bar
GNOME Shell shows no tray icons by itself. This extension shows Corvane
Website's cup in the top bar instead: whether the computer is kept awake,
the time left, and the application's own menu to start, extend and stop
sessions. When the application is not running, its menu starts it.
Switch it on in the Extensions application, then log out and in again.]])
    set(CPACK_DEBIAN_APPLICATION_PACKAGE_SUGGESTS ${CORVANE_EXTENSION_PACKAGE})
endif()
include(CPack)
