# Debian packages, built in the build folder by `cpack -G DEB`:
#   quendrill           the program, its man pages, EGM96 and the stations (share/quendrill)
#   python3-quendrill   the Python module for Debian's /usr/bin/python3 (QUENDRILL_PYTHON)
#   quendrill-mpi       quendrill-mpi, which links MPI and the parallel netCDF library
#                       (QUENDRILL_MPI_BUILD)
# The dependencies on the libraries the programs link are computed by dpkg-shlibdeps
# (dpkg-dev); those of the libraries opened at run time (netCDF, GMT), which dpkg-shlibdeps
# cannot see, are found here from the files the build uses. The version is the build's
# (cmake/QuendrillVersion.cmake), read when cpack runs: a development build's packages
# carry its commit.

# The Debian package holding a library file, with the version installed, as
# "libnetcdf19 (>= 1:4.9.0-3+b1)"; empty when dpkg does not know the file.
function(quendrill_debian_package_of file out)
  set(${out} "" PARENT_SCOPE)
  find_program(QUENDRILL_DPKG_QUERY dpkg-query)
  if(NOT QUENDRILL_DPKG_QUERY OR NOT EXISTS "${file}")
    return()
  endif()
  execute_process(COMMAND ${QUENDRILL_DPKG_QUERY} -S ${file} OUTPUT_VARIABLE owner
                  RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)(:[a-z0-9]+)?: ")
    return()
  endif()
  set(package ${CMAKE_MATCH_1})
  execute_process(COMMAND ${QUENDRILL_DPKG_QUERY} -W -f=\${Version} ${package}${CMAKE_MATCH_2}
                  OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(version STREQUAL "")
    set(${out} "${package}" PARENT_SCOPE)
  else()
    set(${out} "${package} (>= ${version})" PARENT_SCOPE)
  endif()
endfunction()

# netCDF, opened by its run-time name when the first netCDF file is written.
get_filename_component(netcdf_library_dir ${QUENDRILL_NETCDF_FILE} DIRECTORY)
quendrill_debian_package_of(${netcdf_library_dir}/${QUENDRILL_NETCDF_SONAME} netcdf_package)
# GMT (maps only: recommended), opened as libgmt.so.<major> beside its header's library.
find_library(QUENDRILL_GMT_FILE gmt)
set(gmt_packages "")
if(QUENDRILL_GMT_FILE)
  file(STRINGS ${GMT_INCLUDE_DIR}/gmt/gmt_version.h gmt_major REGEX "define GMT_MAJOR_VERSION")
  string(REGEX MATCH "[0-9]+" gmt_major "${gmt_major}")
  get_filename_component(gmt_dir ${QUENDRILL_GMT_FILE} DIRECTORY)
  quendrill_debian_package_of(${gmt_dir}/libgmt.so.${gmt_major} gmt_package)
  if(gmt_package)
    # GMT's colour maps and fonts, the coastlines and Ghostscript, which draws PNG and PDF.
    set(gmt_packages "${gmt_package}, gmt-common, gmt-gshhg-low | gmt-gshhg, ghostscript")
  endif()
endif()

set(CPACK_PACKAGE_NAME quendrill)
set(CPACK_PACKAGE_VENDOR "The quendrill developers")
set(CPACK_PACKAGE_CONTACT "The quendrill developers <quendrill@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "gravity field elements from global spherical-harmonic models")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quendrill)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_QUENDRILL_PACKAGE_NAME quendrill)
set(CPACK_DEBIAN_QUENDRILL_DESCRIPTION
    "gravity field elements from global spherical-harmonic models
 quendrill computes height anomalies, gravity anomalies and disturbances, deflections of
 the vertical, gravity gradients and the other functionals of physical geodesy from global
 gravity field models (ICGEM, GRACE Level-2, native and plain tables), at points (compute)
 and on netCDF grids and maps (grid). EGM96 comes with it.")
set(CPACK_DEBIAN_QUENDRILL_PACKAGE_DEPENDS "${netcdf_package}")
set(CPACK_DEBIAN_QUENDRILL_PACKAGE_RECOMMENDS "${gmt_packages}")
if(QUENDRILL_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python3)
  set(CPACK_DEBIAN_PYTHON3_PACKAGE_NAME python3-quendrill)
  set(CPACK_DEBIAN_PYTHON3_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON3_DESCRIPTION
      "Python module of quendrill, gravity field elements from global models
 The module quendrill computes the elements of quendrill from numpy arrays, and grids as
 xarray Datasets, with the values of the command line bit for bit.")
  # The module is built for this interpreter's ABI (its file name names it).
  string(REPLACE "." ";" python_version "${QUENDRILL_PYTHON_VERSION}")
  list(GET python_version 0 python_major)
  list(GET python_version 1 python_minor)
  math(EXPR python_next "${python_minor} + 1")
  set(QUENDRILL_PYTHON_DEPENDS "python3 (>= ${python_major}.${python_minor}), \
python3 (<< ${python_major}.${python_next}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON3_PACKAGE_RECOMMENDS "python3-xarray")
endif()
if(QUENDRILL_MPI_BUILD)
  list(APPEND CPACK_COMPONENTS_ALL mpi)
  set(CPACK_DEBIAN_MPI_PACKAGE_NAME quendrill-mpi)
  set(CPACK_DEBIAN_MPI_DESCRIPTION
      "quendrill across the processes of an MPI job
 quendrill-mpi runs the grid and compute commands of quendrill across the processes of an
 MPI job (Open MPI), writing one netCDF-4 file together, with the same results.")
  # mpirun; the MPI libraries themselves are found by dpkg-shlibdeps.
  set(QUENDRILL_MPI_DEPENDS "openmpi-bin")
endif()

# Debian's copyright file of each package: the license and the notice.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
file(READ ${PROJECT_SOURCE_DIR}/NOTICE notice_text)
file(WRITE ${PROJECT_BINARY_DIR}/copyright "${license_text}\n${notice_text}")
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_BINARY_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# The version, and the dependencies between the packages, when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
include("@QUENDRILL_VERSION_INFO@")
set(CPACK_PACKAGE_VERSION "${QUENDRILL_PACKAGE_VERSION}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${QUENDRILL_PACKAGE_VERSION}")
set(CPACK_DEBIAN_PYTHON3_PACKAGE_DEPENDS
    "quendrill (= ${QUENDRILL_PACKAGE_VERSION}), @QUENDRILL_PYTHON_DEPENDS@")
set(CPACK_DEBIAN_MPI_PACKAGE_DEPENDS
    "quendrill (= ${QUENDRILL_PACKAGE_VERSION}), @QUENDRILL_MPI_DEPENDS@")
]] @ONLY)

include(CPack)
