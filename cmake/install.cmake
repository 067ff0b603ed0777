# Install rules, the CMake package (zeq::zeq), the pkg-config file and the Debian package.
#
# Installed layout under a prefix P (GNUInstallDirs):
#   P/include/zeq/zeq.h                  the public header
#   P/lib/libzeq.so.<version>, its SONAME link libzeq.so.<major> and the development link libzeq.so
#   P/bin/zeq                            the command-line tool (when built)
#   P/lib/cmake/zeq/                     zeqConfig.cmake, zeqConfigVersion.cmake, zeqTargets*.cmake
#   P/lib/pkgconfig/zeq.pc
# Every file finds the others relative to its own place, so the tree can be moved as a whole.

include(CMakePackageConfigHelpers)

set(ZEQ_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zeq CACHE STRING "Where the CMake package files are installed")
set(ZEQ_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig CACHE STRING "Where zeq.pc is installed")

install(TARGETS zeq EXPORT zeqTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT zeq NAMELINK_COMPONENT zeq
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zeq)
install(FILES ${ZEQ_PUBLIC_INCLUDE_DIR}/zeq/zeq.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zeq COMPONENT zeq)
if(TARGET zeq_cli)
  # The tool finds the library beside its own folder, in any prefix.
  file(RELATIVE_PATH zeq_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(zeq_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${zeq_bin_to_lib}")
  install(TARGETS zeq_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zeq)
endif()

install(EXPORT zeqTargets NAMESPACE zeq:: DESTINATION ${ZEQ_INSTALL_CMAKEDIR} COMPONENT zeq)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zeqConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zeqConfig.cmake INSTALL_DESTINATION ${ZEQ_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zeqConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zeqConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zeqConfigVersion.cmake
  DESTINATION ${ZEQ_INSTALL_CMAKEDIR} COMPONENT zeq)

# pkg-config: the prefix is found from the file's own folder unless the folders were given as
# absolute paths.
if(IS_ABSOLUTE "${ZEQ_INSTALL_PKGCONFIGDIR}")
  set(ZEQ_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH zeq_pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${ZEQ_INSTALL_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" zeq_pc_to_prefix "${zeq_pc_to_prefix}")
  set(ZEQ_PC_PREFIX "\${pcfiledir}/${zeq_pc_to_prefix}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ZEQ_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ZEQ_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zeq.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zeq.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zeq.pc DESTINATION ${ZEQ_INSTALL_PKGCONFIGDIR} COMPONENT zeq)

# `cpack -G DEB` in the build folder: one package holding exactly the installed files.
if(ZEQ_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME zeq)
  set(CPACK_PACKAGE_VENDOR "zeq developers")
  set(CPACK_PACKAGE_CONTACT "zeq developers <zeq@localhost>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Margin calculation library for futures and options, with the zeq tool")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES OFF)
  include(CPack)
endif()
