# CPack post-build script (CPACK_POST_BUILD_SCRIPTS): gives each Debian
# package the Installed-Size that dpkg-gencontrol computes from the files
# the package installs, in KiB.  A regular file or a symbolic link counts
# its size rounded up to a whole KiB (a file of several names once), any
# other entry, a directory, 1 KiB; the control files are no part of it.
# CPack's own figure counts more than the package installs.
#
# The package is unpacked with dpkg-deb, its control file given the size,
# and the package built again from the same tree (entries owned by root,
# gzip as CPack compresses), under the umask that keeps the modes.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/installed-size)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND sh -c "umask 022 && exec dpkg-deb --raw-extract \"$0\" \"$1\""
      ${package} ${tree}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not unpack ${package}")
  endif()

  # One line an entry: its kind, its size in bytes, its identity and its
  # number of names.
  execute_process(COMMAND find ${tree} -path ${tree}/DEBIAN -prune -o -printf "%y %s %D:%i %n\\n"
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "find could not list ${tree}")
  endif()
  string(REGEX MATCHALL "[^\n]+" entries "${listing}")
  set(kib 0)
  set(counted)
  foreach(entry IN LISTS entries)
    string(REPLACE " " ";" fields "${entry}")
    list(GET fields 0 kind)
    list(GET fields 1 bytes)
    list(GET fields 2 identity)
    list(GET fields 3 names)
    if(kind STREQUAL "f" OR kind STREQUAL "l")
      if(names GREATER 1)
        if(identity IN_LIST counted)
          continue()
        endif()
        list(APPEND counted ${identity})
      endif()
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    else()
      math(EXPR kib "${kib} + 1")
    endif()
  endforeach()

  set(control_file ${tree}/DEBIAN/control)
  file(READ ${control_file} control)
  if(control MATCHES "(^|\n)Installed-Size: [0-9]+\n")
    string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+\n" "\\1Installed-Size: ${kib}\n"
      control "${control}")
  else()
    string(APPEND control "Installed-Size: ${kib}\n")
  endif()
  file(WRITE ${control_file} "${control}")

  execute_process(COMMAND sh -c "umask 022 && exec dpkg-deb --root-owner-group -Zgzip --build \"$0\" \"$1\" >/dev/null"
      ${tree} ${package}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not build ${package} again")
  endif()
  file(REMOVE_RECURSE ${tree})
  message(STATUS "${package}: Installed-Size ${kib} KiB")
endforeach()
