# Manual pages, documentation and the Debian package (cpack -G DEB).
#
# cmake --install puts the manual pages in share/man/man1 (English) and
# share/man/ja/man1 (Japanese), with trimmer.1 and unshell.1 as links to
# stamper.1, and the README and the sample archives in share/doc/stamper.

include(GNUInstallDirs)

set(STAMPER_MAN_LINKS trimmer unshell)
foreach(lang en ja)
  if(lang STREQUAL "en")
    set(page_source ${CMAKE_CURRENT_SOURCE_DIR}/man/stamper.1)
    set(page_dir ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    set(page_source ${CMAKE_CURRENT_SOURCE_DIR}/man/${lang}/stamper.1)
    set(page_dir ${CMAKE_INSTALL_MANDIR}/${lang}/man1)
  endif()
  install(FILES ${page_source} DESTINATION ${page_dir})
  # The links are made in the build tree and installed as links.
  set(link_dir ${CMAKE_CURRENT_BINARY_DIR}/man-links/${lang})
  file(MAKE_DIRECTORY ${link_dir})
  set(links)
  foreach(name ${STAMPER_MAN_LINKS})
    file(CREATE_LINK stamper.1 ${link_dir}/${name}.1 SYMBOLIC)
    list(APPEND links ${link_dir}/${name}.1)
  endforeach()
  install(FILES ${links} DESTINATION ${page_dir})
endforeach()

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package.  Build it from a build without sanitizers; its
# dependencies are found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stamper)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "stamper")
set(CPACK_PACKAGE_CONTACT "stamper maintainers <stamper@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "maintain LZH archives without unpacking them")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "stamper reads and rewrites the member headers of LZH (LHA, LHarc) archives:
 it sets an archive file's date to its newest member after a copy, removes
 XMODEM filler and Mac headers (trimmer), turns self-extracting archives
 into plain ones without running them (unshell), and renames members or
 converts their names for other systems.  Its messages are Japanese.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
