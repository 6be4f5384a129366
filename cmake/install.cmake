# What `cmake --install` puts under the prefix:
#   lib/libvell.a, lib/libpftable.a     the libraries
#   lib/libpfstandin.a                  the stand-in parameter-file library, so
#                                       that pftable can be tried (the example)
#   include/vell/<folder>/*.h           the public headers (those with C linkage),
#                                       and standins/pf_standin.h
#   lib/pkgconfig/vell.pc, pftable.pc,  pkg-config
#     pfstandin.pc
#   lib/cmake/vell/                     CMake package config (target vell::vell)
#   lib/vell/home/                      a product home: the driver under every
#                                       product name, the sentinel, and the
#                                       stand-ins for script, linkers, server
#   bin/<product name>                  links into the home, for PATH
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELL_HOME_DIR ${CMAKE_INSTALL_LIBDIR}/vell/home)
set(VELL_PRODUCT_NAMES zelkor tessvin drumbalt brastel grelmot fandrel)
set(VELL_INVOKED_NAMES ${VELL_PRODUCT_NAMES} zv dv)

install(TARGETS vell EXPORT vellTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET pftable)
  install(TARGETS pftable EXPORT vellTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/pftable.pc.in ${CMAKE_BINARY_DIR}/pftable.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pftable.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
if(TARGET pfstandin)
  install(TARGETS pfstandin EXPORT vellTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES standins/pf_standin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vell/standins)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/pfstandin.pc.in ${CMAKE_BINARY_DIR}/pfstandin.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pfstandin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# Public headers are the ones that declare C linkage, less the library's own
# record layouts and test seams; the rest are private.
file(GLOB vell_headers RELATIVE ${CMAKE_SOURCE_DIR}
  reports/*.h support/*.h options/*.h files/*.h pftable/*.h)
list(FILTER vell_headers EXCLUDE REGEX "(_state|_cache|_seam)\\.h$")
foreach(header ${vell_headers})
  file(READ ${CMAKE_SOURCE_DIR}/${header} text)
  if(text MATCHES "VELL_BEGIN_DECLS" OR header STREQUAL "support/vell_defs.h")
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vell/${folder})
  endif()
endforeach()

install(EXPORT vellTargets NAMESPACE vell:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vell)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vellConfig.cmake.in
  ${CMAKE_BINARY_DIR}/vellConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vell)
install(FILES ${CMAKE_BINARY_DIR}/vellConfig.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vell)
configure_file(${CMAKE_SOURCE_DIR}/cmake/vell.pc.in ${CMAKE_BINARY_DIR}/vell.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vell.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET driver AND TARGET nld AND TARGET corbant AND TARGET product)
  install(PROGRAMS $<TARGET_FILE:driver> DESTINATION ${VELL_HOME_DIR} RENAME zelkor)
  install(PROGRAMS $<TARGET_FILE:product> DESTINATION ${VELL_HOME_DIR} RENAME zelkor.sh)
  foreach(size 32 64)
    install(PROGRAMS $<TARGET_FILE:nld> DESTINATION ${VELL_HOME_DIR}/nld${size} RENAME ld)
    install(PROGRAMS $<TARGET_FILE:corbant> DESTINATION ${VELL_HOME_DIR}/bin${size})
  endforeach()
  # Links for the other names: the driver under every product and viewer
  # name, the product script under every product's (it finds its product in
  # the hand-off), the product linker under the name of each linker flavour
  # a compiler runs for -fuse-ld (it calls the real linker of that flavour).
  install(CODE "
    set(home \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELL_HOME_DIR}\")
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(TOUCH \"\${home}/.thisisvellhome\")
    file(MAKE_DIRECTORY \"\${bin}\")
    foreach(name ${VELL_INVOKED_NAMES})
      if(NOT name STREQUAL zelkor)
        file(CREATE_LINK zelkor \"\${home}/\${name}\" SYMBOLIC)
      endif()
      file(RELATIVE_PATH target \"\${bin}\" \"\${home}/\${name}\")
      file(CREATE_LINK \"\${target}\" \"\${bin}/\${name}\" SYMBOLIC)
    endforeach()
    foreach(name ${VELL_PRODUCT_NAMES})
      if(NOT name STREQUAL zelkor)
        file(CREATE_LINK zelkor.sh \"\${home}/\${name}.sh\" SYMBOLIC)
      endif()
    endforeach()
    foreach(size 32 64)
      foreach(flavour bfd gold lld)
        file(CREATE_LINK ld \"\${home}/nld\${size}/ld.\${flavour}\" SYMBOLIC)
      endforeach()
    endforeach()
  ")
endif()
