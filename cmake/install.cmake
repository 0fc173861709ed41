# What `cmake --install` puts in place: libquendral (libquendral.so.0 and libquendral.a)
# with quendral.h, the drop-in libquendralxxx.so with quendralxxx.h, the licence, a CMake
# package for each (find_package(quendral CONFIG) gives quendral::quendral and
# quendral::quendral_static; find_package(quendralxxx CONFIG) gives quendralxxx::quendralxxx)
# and a pkg-config file for each. The CMake package files find the prefix relative to
# themselves, so an installed tree may be moved or staged with DESTDIR.
include(CMakePackageConfigHelpers)

set(QUENDRAL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(FILES ${PROJECT_SOURCE_DIR}/include/quendral.h ${PROJECT_SOURCE_DIR}/include/quendralxxx.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# pkg-config: absolute paths, so that `pkg-config --libs` gives clean flags (and none at
# all for a system prefix, which pkg-config leaves out). The prefix is the install's own
# (`cmake --install --prefix` too), written into the file as it is installed; a moved tree
# is found with `pkg-config --define-prefix`, which takes the prefix from the file's place.
set(QUENDRAL_PC_PREFIX "@QUENDRAL_INSTALL_PREFIX@")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(QUENDRAL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(QUENDRAL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()

# quendral_install_package(PACKAGE TARGETS...): the targets, their CMake package PACKAGE
# (namespace PACKAGE::) and PACKAGE.pc, from cmake/PACKAGEConfig.cmake.in and
# cmake/PACKAGE.pc.in.
function(quendral_install_package package)
  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${package})
  install(TARGETS ${ARGN} EXPORT ${package}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(EXPORT ${package}Targets NAMESPACE ${package}:: DESTINATION ${cmake_dir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/${package}Config.cmake.in
    ${PROJECT_BINARY_DIR}/${package}Config.cmake
    INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/${package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES
    ${PROJECT_BINARY_DIR}/${package}Config.cmake
    ${PROJECT_BINARY_DIR}/${package}ConfigVersion.cmake
    DESTINATION ${cmake_dir})
  set(pc_template ${PROJECT_BINARY_DIR}/${package}.pc.in)
  set(pc_destination "\${CMAKE_INSTALL_PREFIX}/${QUENDRAL_PKGCONFIG_DIR}")
  if(IS_ABSOLUTE "${QUENDRAL_PKGCONFIG_DIR}")
    set(pc_destination "${QUENDRAL_PKGCONFIG_DIR}")
  endif()
  set(pc_file ${PROJECT_BINARY_DIR}/pkgconfig/${package}.pc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${package}.pc.in ${pc_template} @ONLY)
  install(CODE "
    file(READ \"${pc_template}\" pc)
    string(REPLACE \"@QUENDRAL_INSTALL_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
    file(WRITE \"${pc_file}\" \"\${pc}\")
    file(INSTALL DESTINATION \"${pc_destination}\" TYPE FILE
      FILES \"${pc_file}\")")
endfunction()

# The exported names: quendral::quendral for the shared library, as the build tree's alias.
set_target_properties(quendral_shared PROPERTIES EXPORT_NAME quendral)
set_target_properties(quendral_static PROPERTIES EXPORT_NAME quendral_static)
quendral_install_package(quendral quendral_shared quendral_static)
quendral_install_package(quendralxxx quendralxxx)
