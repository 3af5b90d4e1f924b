# SPDX-License-Identifier: MIT
# What gets installed, and the packages CPack makes of it:
#   Linux:   cpack (a Debian package), cpack --config CPackSourceConfig.cmake
#            (a tarball of the source)
#   Windows: cpack (a zip to unpack and run)

include(GNUInstallDirs)
find_program(GZIP gzip)
find_program(GROFF groff)
set(LINPROBE_MAINTAINER "linprobe developers <linprobe@example.org>"
    CACHE STRING "The packages' maintainer, a name and an address")

# The manual page carries the version in its footer, and its example is fed
# in the way of the system's own shell.
if(WIN32)
  set(manual_example_intro
      "Two words from a file, words.txt, that holds the line \\fB10 cat k\\fP,\nfed in at a Command Prompt; the second collides with the first:")
  set(manual_example_command "> linprobe.exe < words.txt")
else()
  set(manual_example_intro "Two words piped in; the second collides with the first:")
  set(manual_example_command "$ printf '10\\en cat k\\en' | linprobe")
endif()
configure_file(man/linprobe.1.in linprobe.1 @ONLY)
set(manual ${PROJECT_BINARY_DIR}/linprobe.1)

if(WIN32)
  # Everything in the top folder of the zip, the texts with Windows line ends.
  if(NOT GROFF)
    message(STATUS "No groff: linprobe.txt is the manual page's source, not its text")
  endif()
  set(text_for_windows ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE LINPROBE_LICENSE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  configure_file(packaging/README-windows.txt README-windows.txt @ONLY)
  add_custom_command(
    OUTPUT README.txt linprobe.txt
    COMMAND ${CMAKE_COMMAND} -DIN=README-windows.txt -DOUT=README.txt -P ${text_for_windows}
    COMMAND ${CMAKE_COMMAND} -DIN=${manual} -DOUT=linprobe.txt -DGROFF=${GROFF}
            -P ${text_for_windows}
    DEPENDS ${PROJECT_BINARY_DIR}/README-windows.txt ${manual} ${text_for_windows}
    VERBATIM)
  add_custom_target(windows-texts ALL DEPENDS README.txt linprobe.txt)
  install(TARGETS linprobe RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/linprobe.txt
          DESTINATION .)
  install(DIRECTORY examples/ DESTINATION examples)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  # Debian wants the manual page and the changelog compressed, without a
  # time stamp in the gzip header.
  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
  configure_file(packaging/changelog.in changelog @ONLY)
  if(GZIP)
    add_custom_command(
      OUTPUT linprobe.1.gz changelog.gz
      COMMAND ${GZIP} -9nkf linprobe.1 changelog
      DEPENDS ${manual} ${PROJECT_BINARY_DIR}/changelog
      VERBATIM)
    add_custom_target(compressed-texts ALL DEPENDS linprobe.1.gz changelog.gz)
    set(manual ${PROJECT_BINARY_DIR}/linprobe.1.gz)
    set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  else()
    set(changelog ${PROJECT_BINARY_DIR}/changelog)
  endif()
  install(TARGETS linprobe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md packaging/copyright ${changelog} DESTINATION ${docdir})
  install(DIRECTORY examples DESTINATION ${docdir})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND linked_statically)
    install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME ${PROJECT_NAME})
  endif()
  set(CPACK_GENERATOR DEB)
endif()

# linprobe-check, the checker of learners' programs, beside linprobe, with
# its manual page; on Windows with a .cmd that starts it from a Command
# Prompt.  The Debian package recommends the Python it needs.
configure_file(man/linprobe-check.1.in linprobe-check.1 @ONLY)
if(WIN32)
  add_custom_command(
    OUTPUT linprobe-check.cmd linprobe-check.txt
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/packaging/linprobe-check.cmd
            -DOUT=linprobe-check.cmd -P ${text_for_windows}
    COMMAND ${CMAKE_COMMAND} -DIN=linprobe-check.1 -DOUT=linprobe-check.txt -DGROFF=${GROFF}
            -P ${text_for_windows}
    DEPENDS packaging/linprobe-check.cmd ${PROJECT_BINARY_DIR}/linprobe-check.1 ${text_for_windows}
    VERBATIM)
  add_custom_target(checker-texts ALL DEPENDS linprobe-check.cmd linprobe-check.txt)
  install(PROGRAMS check/linprobe-check.py ${PROJECT_BINARY_DIR}/linprobe-check.cmd DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/linprobe-check.txt DESTINATION .)
else()
  set(checker_manual ${PROJECT_BINARY_DIR}/linprobe-check.1)
  if(GZIP)
    add_custom_command(
      OUTPUT linprobe-check.1.gz
      COMMAND ${GZIP} -9nkf linprobe-check.1
      DEPENDS ${checker_manual}
      VERBATIM)
    add_custom_target(checker-manual ALL DEPENDS linprobe-check.1.gz)
    set(checker_manual ${PROJECT_BINARY_DIR}/linprobe-check.1.gz)
  endif()
  install(PROGRAMS ${PROJECT_BINARY_DIR}/linprobe-check DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${checker_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS python3)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the linprobe developers")
set(CPACK_PACKAGE_CONTACT ${LINPROBE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "narrated exercise in hashing by linear probing")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LINPROBE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # none for a static program
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "linprobe asks for a table size, then for key words one after another. It
folds each word into a home bucket, resolves collisions by linear probing
in steps of 5 from the home slot, and narrates every step, the whole table
and its load factor, so that a learner can follow where each word lands.
.
Classroom scenarios with their transcripts are in
/usr/share/doc/linprobe/examples.")

# The source tarball holds what the repository tracks, and no build output.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/__pycache__/" "/node_modules/")

include(CPack)
