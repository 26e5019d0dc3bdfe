# What a build of quendrill calls itself, run at every build (cmake -P) so that a new
# commit shows without a new configure step. The number is project(VERSION); a build from
# a git checkout whose HEAD is not the release tag v<number> is a development build and
# names its commit. The files are written only when their text changes, so an unchanged
# commit rebuilds nothing.
#
#   -DVERSION=0.3.0 -DSOURCE_DIR=<tree> -DGIT=<git or empty>
#   -DTEMPLATE=<Version.cpp.in> -DOUTPUT=<Version.cpp> -DINFO=<version-info.cmake>
foreach(var VERSION SOURCE_DIR TEMPLATE OUTPUT INFO)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "QuendrillVersion.cmake needs -D${var}=...")
  endif()
endforeach()

set(QUENDRILL_COMMIT "")
set(QUENDRILL_COMMIT_DATE "")
set(release FALSE)
if(GIT)
  # Only the tree's own repository counts, not one it was unpacked into.
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" source_real)
  if(NOT top STREQUAL "")
    file(REAL_PATH "${top}" top)
  endif()
  if(status EQUAL 0 AND commit MATCHES "^[0-9a-f]+$" AND top STREQUAL source_real)
    set(QUENDRILL_COMMIT ${commit})
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%cd --date=short HEAD
                    OUTPUT_VARIABLE QUENDRILL_COMMIT_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} describe --exact-match --tags
                            --match v${VERSION} HEAD
                    RESULT_VARIABLE tag_status OUTPUT_QUIET ERROR_QUIET)
    if(tag_status EQUAL 0)
      set(release TRUE)
    endif()
  endif()
endif()

if(release OR QUENDRILL_COMMIT STREQUAL "")
  # A release, or a tree outside git (a source archive): the number alone.
  set(QUENDRILL_VERSION_TEXT "quendrill ${VERSION}")
  set(QUENDRILL_PACKAGE_VERSION "${VERSION}")
  set(QUENDRILL_DEVELOPMENT_COMMIT "")
else()
  set(QUENDRILL_VERSION_TEXT
      "quendrill ${VERSION} (development build, git ${QUENDRILL_COMMIT})")
  # Debian orders "~" before the release: 0.3.0~git20261214.1a2b3c4d5e6f < 0.3.0.
  string(REPLACE "-" "" day "${QUENDRILL_COMMIT_DATE}")
  set(QUENDRILL_PACKAGE_VERSION "${VERSION}~git${day}.${QUENDRILL_COMMIT}")
  set(QUENDRILL_DEVELOPMENT_COMMIT "${QUENDRILL_COMMIT}")
endif()
if(QUENDRILL_COMMIT_DATE STREQUAL "")
  # The date of the man pages: the commit's, else $SOURCE_DATE_EPOCH's (which TIMESTAMP
  # honours), else today's.
  string(TIMESTAMP QUENDRILL_COMMIT_DATE "%Y-%m-%d" UTC)
endif()
set(QUENDRILL_VERSION_NUMBER "${VERSION}")

configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
file(CONFIGURE OUTPUT ${INFO} CONTENT
[[set(QUENDRILL_VERSION_NUMBER "@QUENDRILL_VERSION_NUMBER@")
set(QUENDRILL_VERSION_TEXT "@QUENDRILL_VERSION_TEXT@")
set(QUENDRILL_DEVELOPMENT_COMMIT "@QUENDRILL_DEVELOPMENT_COMMIT@")
set(QUENDRILL_COMMIT_DATE "@QUENDRILL_COMMIT_DATE@")
set(QUENDRILL_PACKAGE_VERSION "@QUENDRILL_PACKAGE_VERSION@")
]] @ONLY)
