# The Debian package (cpack -G DEB in the build folder; scripts/package.sh builds and writes it).
# Depends: what dpkg-shlibdeps finds in the binary, plus what the program needs at run time that
# no linked library names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel developers")
set(CPACK_PACKAGE_CONTACT "Quorvel developers <dev@quorvel.invalid>" CACHE STRING
    "The package's maintainer")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sign language videos for the words of a copied text")
# Lines under 80 characters, as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quorvel is a small tool for people who read Danish Sign Language. It\n"
    "shows the text on the clipboard as a page in which every word or phrase\n"
    "that its video server has a sign video for is highlighted; a click on\n"
    "such a word plays the sign video with sound. The interface is in Danish.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvel.dk/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The browser engine's helper process, a font with the Danish letters for the windows and the
# page, and the icon theme whose folders hold our icons (its index makes them found). Qt's X11 platform plugin comes with libqt6gui6; the Wayland plugin is left out on
# purpose (the window must stay above others, which only X11 and XWayland keep).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, fonts-dejavu-core | fonts-liberation2, hicolor-icon-theme")
# "Bøjede former" needs the Danish dictionary; the program goes on without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-da")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
