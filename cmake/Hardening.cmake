# Hardening of the program: fortified C library calls, the stack protector,
# a position-independent executable, relocations read-only and bound at load
# time (the flags dpkg-buildflags gives Debian packages).  On by default, so
# the release build the Debian package comes from has them; off with the
# sanitizers, which check the plain calls themselves.  _FORTIFY_SOURCE needs
# optimisation and is left out of Debug builds.

option(STAMPER_HARDEN "Build the program with hardening flags" ON)

if(STAMPER_HARDEN AND NOT STAMPER_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckPIESupported)
  check_pie_supported()
  set(hardened stamper)
  foreach(layer text host report lzh ops cli arguments driver)
    get_target_property(kind stamper_${layer} TYPE)
    if(NOT kind STREQUAL "INTERFACE_LIBRARY")
      list(APPEND hardened stamper_${layer})
    endif()
  endforeach()
  set_target_properties(${hardened} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  foreach(target ${hardened})
    target_compile_options(${target} PRIVATE -fstack-protector-strong
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endforeach()
  target_link_options(stamper PRIVATE -Wl,-z,relro -Wl,-z,now)
endif()
