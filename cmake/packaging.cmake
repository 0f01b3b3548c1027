# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian package: `cpack -G DEB` in the build folder makes
# hydravelon_<version>_<architecture>.deb for /usr. It holds the `hydravelon` install
# component only, so nothing built for the tests or the benchmarks can get in.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The hydravelon developers")
set(CPACK_PACKAGE_CONTACT "The hydravelon developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flow meter read-out on a serial line")
# Debian wants the long description in lines of under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Hydravelon reads a flow meter whose microcontroller sends the pulse"
    "frequency in hertz as decimal text over a serial line (COM1 to COM7)."
    "One window with Czech texts shows the frequency and the flow, that is the"
    "frequency divided by the meter's constant, and saves readings with the"
    "time of day to a log file. A meter simulator on a pseudo-terminal is"
    "included for trying it without the hardware.")
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};hydravelon;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the library packages the binaries link, Qt's among them, and adds them to
# these: Qt's catalogues, from which the file dialogs and the standard menus take their Czech.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
