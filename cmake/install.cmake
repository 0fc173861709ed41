# What `cmake --install` puts in place: the library under its SONAME, the header, the
# licence, a CMake package (find_package(quendralxxx CONFIG) gives quendralxxx::quendralxxx)
# and a pkg-config file. Both package files find the prefix relative to themselves, so an
# installed tree may be moved or staged with DESTDIR.
include(CMakePackageConfigHelpers)

set(QUENDRAL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quendralxxx)
set(QUENDRAL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS quendralxxx EXPORT quendralxxxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quendralxxx.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT quendralxxxTargets
  NAMESPACE quendralxxx::
  DESTINATION ${QUENDRAL_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quendralxxxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quendralxxxConfig.cmake
  INSTALL_DESTINATION ${QUENDRAL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quendralxxxConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/quendralxxxConfig.cmake
  ${PROJECT_BINARY_DIR}/quendralxxxConfigVersion.cmake
  DESTINATION ${QUENDRAL_CMAKE_DIR})

# pkg-config: the prefix as a path from the .pc file's own directory.
if(IS_ABSOLUTE "${QUENDRAL_PKGCONFIG_DIR}")
  set(QUENDRAL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH QUENDRAL_PC_UP "/${QUENDRAL_PKGCONFIG_DIR}" "/")
  string(REGEX REPLACE "/$" "" QUENDRAL_PC_UP "${QUENDRAL_PC_UP}")
  set(QUENDRAL_PC_PREFIX "\${pcfiledir}/${QUENDRAL_PC_UP}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/quendralxxx.pc.in ${PROJECT_BINARY_DIR}/quendralxxx.pc
  @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quendralxxx.pc DESTINATION ${QUENDRAL_PKGCONFIG_DIR})
