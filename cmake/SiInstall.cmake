# What `cmake --install` puts into the prefix:
#
#   lib/libSharedInterface.so*, lib/libzudera.so, lib/libzVev.so, lib/zTranKal.dll
#   lib/ZIRovorad.exe, lib/vuradorar.exe            the reference background and
#                                                   batch services (programs)
#   include/SharedInterface/<unit>/<Header>.h      every public header of src/
#   include/SharedInterface/sharedinterface_export.h
#   lib/cmake/SharedInterface/                      package config, version file, targets
#   lib/pkgconfig/SharedInterface.pc
#
# A host program links SharedInterface::SharedInterface after
# find_package(SharedInterface 1.0 REQUIRED) and copies zTranKal.dll (the
# imported module SharedInterface::zTranKal) beside its program, because the
# library loads it from the application directory. The reference services are
# programs a host starts from its application directory too (imported
# executables SharedInterface::ZIRovorad and SharedInterface::zAzeService):
# they sit in lib/ beside zTranKal.dll, not in bin/, because they belong to the
# package's set of files to copy, not to the user's PATH.
#
# The OS layer (siplatform) is linked into the library and the service-library
# stand-in and is never installed; no public header includes it (the release
# test checks the installed headers).
include(CMakePackageConfigHelpers)

set(SI_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/SharedInterface)
set(SI_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/SharedInterface)

install(TARGETS SharedInterface zudera zVev zTranKal
    EXPORT SharedInterfaceTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ZIRovorad zAzeService
    EXPORT SharedInterfaceTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Public headers are found when installing, not listed: every header below
# src/ except the private ones (*_p.h) and the OS layer.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/
    DESTINATION ${SI_INSTALL_INCLUDEDIR}
    FILES_MATCHING
    PATTERN "*.h"
    PATTERN "*_p.h" EXCLUDE
    REGEX "/platform/os$" EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/include/sharedinterface_export.h DESTINATION ${SI_INSTALL_INCLUDEDIR})

install(EXPORT SharedInterfaceTargets
    NAMESPACE SharedInterface::
    DESTINATION ${SI_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/SharedInterfaceConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/SharedInterfaceConfig.cmake
    INSTALL_DESTINATION ${SI_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/SharedInterfaceConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/package/SharedInterfaceConfig.cmake
    ${PROJECT_BINARY_DIR}/package/SharedInterfaceConfigVersion.cmake
    DESTINATION ${SI_INSTALL_CMAKEDIR})

# The .pc file finds the prefix from its own place, so an installed tree can be
# moved (or installed with --prefix) and still be found.
file(RELATIVE_PATH SI_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" SI_PC_TO_PREFIX "${SI_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/SharedInterface.pc.in ${PROJECT_BINARY_DIR}/package/SharedInterface.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/SharedInterface.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
