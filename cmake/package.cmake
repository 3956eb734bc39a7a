# The Debian package, made by CPack from the install rules (scripts/package.sh builds it).
# Dependencies are computed from the programs' libraries (dpkg-shlibdeps); files are stripped.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvoreen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The modes Debian expects, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_CONTACT "The Halvoreen developers <bugs@halvoreen.example>")
set(CPACK_PACKAGE_VENDOR "The Halvoreen developers")
# GPL-3.0-or-later. The package states it in /usr/share/doc/halvoreen/copyright (data/debian),
# which points at Debian's copy of the text instead of carrying another.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download manager with many connections per file")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Halvoreen keeps every address given to it as a job and fetches the file\n"
  "over up to ten connections at once, each fetching one block; a stopped or\n"
  "interrupted download resumes where each block stopped. HTTP, HTTPS and FTP,\n"
  "through HTTP, SOCKS and FTP proxies, with a queue, a daily schedule, a block\n"
  "map and a log of every connection.\n"
  "The package also holds halvoreen-get, a command-line downloader sharing the\n"
  "same jobs and settings.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://halvoreen.example/")
# https needs the system's certificate authorities; "Help Topics" and the about box's links
# open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, xdg-utils")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
