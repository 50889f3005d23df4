# Manual pages, documentation, bash completion and the Debian package
# (cpack -G DEB).
#
# cmake --install puts
#   share/man/man1/stamper.1.gz (English), share/man/ja/man1/stamper.1.gz
#     (Japanese), each with trimmer.1.gz and unshell.1.gz as links to it;
#   share/doc/stamper: README.md.gz, copyright (machine-readable, from
#     LICENSE), changelog.gz and the sample archives;
#   share/bash-completion/completions/stamper, with trimmer and unshell as
#     links to it.
# The pages, the README and the changelog are compressed at build time with
# gzip -n -9, as Debian wants them (documentation over 4 KiB compressed): no
# name, no time stamp, best compression.  Every
# installed directory gets mode 0755 whatever the umask.
#
# Other parts of the project may install files of their own (the message
# catalogs in share/locale, for one): the package takes every install()
# rule of the project, in no component.

include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(STAMPER_MAINTAINER
  "Seed 462b8efb maintainers <maintainers@users.noreply.c-seed-462b8efb.example>")
set(STAMPER_PACKAGING_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)
find_program(GZIP_PROGRAM gzip REQUIRED)

# stamper_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed, made at build time.
set(STAMPER_COMPRESSED)
function(stamper_gzip source output)
  get_filename_component(dir ${output} DIRECTORY)
  string(REGEX REPLACE "\\.gz$" "" plain ${output})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${GZIP_PROGRAM} -n -9 -f ${plain}
    DEPENDS ${source}
    COMMENT "Compressing ${output}"
    VERBATIM)
  set(STAMPER_COMPRESSED ${STAMPER_COMPRESSED} ${output} PARENT_SCOPE)
endfunction()

# stamper_links(DIR TARGET NAMES...): symbolic links DIR/NAME -> TARGET in
# the build tree, installed as links; sets stamper_links_made to their paths.
function(stamper_links dir target)
  file(MAKE_DIRECTORY ${dir})
  set(links)
  foreach(name ${ARGN})
    file(CREATE_LINK ${target} ${dir}/${name} SYMBOLIC)
    list(APPEND links ${dir}/${name})
  endforeach()
  set(stamper_links_made ${links} PARENT_SCOPE)
endfunction()

# The manual pages.
foreach(lang en ja)
  if(lang STREQUAL "en")
    set(page_source ${CMAKE_CURRENT_SOURCE_DIR}/man/stamper.1)
    set(page_dir ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    set(page_source ${CMAKE_CURRENT_SOURCE_DIR}/man/${lang}/stamper.1)
    set(page_dir ${CMAKE_INSTALL_MANDIR}/${lang}/man1)
  endif()
  set(page ${STAMPER_PACKAGING_DIR}/man/${lang}/stamper.1.gz)
  stamper_gzip(${page_source} ${page})
  stamper_links(${STAMPER_PACKAGING_DIR}/man-links/${lang} stamper.1.gz trimmer.1.gz unshell.1.gz)
  install(FILES ${page} ${stamper_links_made} DESTINATION ${page_dir})
endforeach()

# The changelog, and the copyright file made from LICENSE: the holders from
# its "Copyright (c)" line, the licence text as a DEP-5 paragraph.
stamper_gzip(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${STAMPER_PACKAGING_DIR}/doc/changelog.gz)
stamper_gzip(${CMAKE_CURRENT_SOURCE_DIR}/README.md ${STAMPER_PACKAGING_DIR}/doc/README.md.gz)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n+(Permission [^;]*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c)\" line followed by the licence text")
endif()
set(STAMPER_COPYRIGHT ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " STAMPER_LICENSE_TEXT " ${license_text}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in
  ${STAMPER_PACKAGING_DIR}/doc/copyright @ONLY NEWLINE_STYLE UNIX)

add_custom_target(stamper_compressed_docs ALL DEPENDS ${STAMPER_COMPRESSED})

install(FILES ${STAMPER_PACKAGING_DIR}/doc/README.md.gz
  ${STAMPER_PACKAGING_DIR}/doc/copyright ${STAMPER_PACKAGING_DIR}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The bash completion, found by bash-completion under each command's name.
set(completion_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/stamper.bash
  DESTINATION ${completion_dir} RENAME stamper)
stamper_links(${STAMPER_PACKAGING_DIR}/completion-links stamper trimmer unshell)
install(FILES ${stamper_links_made} DESTINATION ${completion_dir})

# The Debian package.  Build it from a release build without sanitizers
# (cmake/Hardening.cmake then adds the hardening flags); its dependencies
# are found by dpkg-shlibdeps (package dpkg-dev).  The lines of the
# package's long text start without a blank: CPack adds the one of a
# continuation line.  Installed-Size is the one dpkg would compute
# (cmake/DebInstalledSize.cmake, run once the package is made).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stamper)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The stamper developers")
set(CPACK_PACKAGE_CONTACT ${STAMPER_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${STAMPER_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "maintain LZH archives without unpacking them")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "stamper reads and rewrites the member headers of LZH (LHA, LHarc) archives:
it sets an archive file's date to its newest member after a copy, removes
XMODEM filler and Mac headers (trimmer), turns self-extracting archives
into plain ones without running them (unshell), and renames members or
converts their names for other systems.  Its messages are English, and
Japanese in a Japanese locale.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/DebInstalledSize.cmake)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
