# Read by cpack for each generator it runs. The archive (TGZ) packs the program's folder alone,
# as set in cmake/packaging.cmake. The Debian package holds the plain install (program and
# desktop components) plus its own documents, in one package, under /usr. The prefix reaches
# the install rules as CMAKE_INSTALL_PREFIX, with the files staged through DESTDIR, so that the
# desktop entry's Exec line names /usr/bin and not the staging folder.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL program desktop debian)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_SET_DESTDIR ON)
    set(CPACK_INSTALL_PREFIX /usr)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
