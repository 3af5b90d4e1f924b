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
set(windows_text_script ${PROJECT_SOURCE_DIR}/cmake/text-for-windows.cmake)

# compressed(VARIABLE FILE): FILE of the build folder gzipped beside it, as
# Debian wants manual pages and changelogs (-9, no name or time stamp in the
# header), where gzip is installed; VARIABLE names the file to install.
function(compressed variable file)
  if(GZIP)
    add_custom_command(OUTPUT ${file}.gz
                       COMMAND ${GZIP} -9nkf ${file}
                       DEPENDS ${PROJECT_BINARY_DIR}/${file}
                       VERBATIM)
    add_custom_target(gzip-${file} ALL DEPENDS ${file}.gz)
    set(${variable} ${PROJECT_BINARY_DIR}/${file}.gz PARENT_SCOPE)
  else()
    set(${variable} ${PROJECT_BINARY_DIR}/${file} PARENT_SCOPE)
  endif()
endfunction()

# text_for_windows(IN OUT [MANUAL]): OUT in the build folder, the text of IN
# with Windows line ends; a MANUAL page is first rendered as plain text,
# where groff is installed.
function(text_for_windows in out)
  cmake_parse_arguments(PARSE_ARGV 2 text "MANUAL" "" "")
  set(render)
  if(text_MANUAL)
    set(render -DGROFF=${GROFF})
  endif()
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} ${render}
                             -P ${windows_text_script}
                     DEPENDS ${in} ${windows_text_script}
                     VERBATIM)
  add_custom_target(text-${out} ALL DEPENDS ${out})
endfunction()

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
# The example's output is the transcript of a case of the tests' table (the
# README's dialogue, named in tests/lib/scenarios.json: 10, cat and k), as
# the program writes it and tools/bless keeps it, written for roff: a
# backslash or a minus escaped, a line that starts with a dot guarded,
# trailing spaces (which an example cannot show) dropped.
set(scenario_names ${PROJECT_SOURCE_DIR}/tests/lib/scenarios.json)
file(READ ${scenario_names} manual_example_case)
string(JSON manual_example_case GET "${manual_example_case}" cases
       "the dialogue of the README and the manual page")
if(NOT manual_example_case MATCHES "^transcript ([^ ]+)$")
  message(FATAL_ERROR "${scenario_names}: the manual page's dialogue is no transcript case")
endif()
set(manual_example_case ${PROJECT_SOURCE_DIR}/tests/transcripts/${CMAKE_MATCH_1}.out)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scenario_names}
             ${manual_example_case})
file(READ ${manual_example_case} manual_example_output)
string(REPLACE "\\" "\\e" manual_example_output "${manual_example_output}")
string(REPLACE "-" "\\-" manual_example_output "${manual_example_output}")
string(REGEX REPLACE " +\n" "\n" manual_example_output "${manual_example_output}")
string(REPLACE "\n." "\n\\&." manual_example_output "${manual_example_output}")
string(REGEX REPLACE "\n$" "" manual_example_output "${manual_example_output}")
configure_file(man/linprobe.1.in linprobe.1 @ONLY)
set(manual ${PROJECT_BINARY_DIR}/linprobe.1)

if(WIN32)
  # Everything in the prefix's top folder (the zip's one folder), the texts
  # with Windows line ends.
  if(NOT GROFF)
    message(STATUS "No groff: linprobe.txt is the manual page's source, not its text")
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64)  # README.txt names it
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE LINPROBE_LICENSE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  configure_file(packaging/README-windows.txt README-windows.txt @ONLY)
  text_for_windows(${PROJECT_BINARY_DIR}/README-windows.txt README.txt)
  text_for_windows(${manual} linprobe.txt MANUAL)
  install(TARGETS linprobe RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/linprobe.txt
          DESTINATION .)
  install(DIRECTORY examples/ DESTINATION examples)
  set(CPACK_GENERATOR ZIP)
  # One folder, named as the zip is, so that unpacking it where one stands
  # scatters nothing.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  # Debian wants the manual page and the changelog compressed, without a
  # time stamp in the gzip header.
  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
  configure_file(packaging/changelog.in changelog @ONLY)
  compressed(manual linprobe.1)
  compressed(changelog changelog)
  install(TARGETS linprobe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # HACKING.md too: the README sends whoever would change linprobe there.
  install(FILES README.md HACKING.md packaging/copyright ${changelog} DESTINATION ${docdir})
  # The README's pictures, where its links look for them.
  install(FILES web/screenshot.png web/view.png DESTINATION ${docdir}/web)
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
  text_for_windows(${PROJECT_SOURCE_DIR}/packaging/linprobe-check.cmd linprobe-check.cmd)
  text_for_windows(${PROJECT_BINARY_DIR}/linprobe-check.1 linprobe-check.txt MANUAL)
  # One file that Python runs, whatever its name: the .cmd beside it starts it.
  install(PROGRAMS ${PROJECT_BINARY_DIR}/linprobe-check DESTINATION . RENAME linprobe-check.py)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/linprobe-check.cmd DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/linprobe-check.txt DESTINATION .)
else()
  compressed(checker_manual linprobe-check.1)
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
in steps of ${LINPROBE_PROBE_STEP} from the home slot, and narrates every step, the whole table
and its load factor, so that a learner can follow where each word lands.
.
Classroom scenarios with their transcripts are in
/usr/share/doc/linprobe/examples.")

# The source tarball holds what the repository tracks, and no build output.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
# The patterns are matched against whole paths, so they start at the source
# folder: one that lies in a folder named build-something keeps its files.
string(REGEX REPLACE "([.+*?^$()|{}]|\\[|\\])" "\\\\\\\\\\1" source_root "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_root}/(.*/)?\\\\.git(/|$)" "^${source_root}/build[^/]*/"
    "/__pycache__/" "/node_modules/")

include(CPack)
