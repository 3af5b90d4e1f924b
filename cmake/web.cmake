# SPDX-License-Identifier: MIT
# The page: linprobe compiled to WebAssembly with Emscripten, and inlined
# with xterm.js and the page's own script and styles into one file,
# linprobe.html, that works from disk and from any static web host.
#   emcmake cmake -S . -B build-web && cmake --build build-web
find_program(NODE node NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(NPM npm NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set_target_properties(linprobe PROPERTIES SUFFIX .js)
# Exceptions, so that a table too large for the page's memory is refused
# like anywhere else; Asyncify, so that a read can wait for the learner.
target_compile_options(linprobe PRIVATE -fexceptions)
target_link_options(linprobe PRIVATE
  -fexceptions
  -sASYNCIFY=1
  -sMODULARIZE=1
  -sEXPORT_NAME=createLinprobe
  -sEXPORTED_FUNCTIONS=_main
  -sEXPORTED_RUNTIME_METHODS=ccall
  -sSINGLE_FILE=1
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=512MB)

# xterm.js, pinned by the lock file; npm ci checks every package against
# the hashes there, and runs no install scripts.
set(web ${PROJECT_SOURCE_DIR}/web)
set(deps ${PROJECT_BINARY_DIR}/web-deps)
add_custom_command(
  OUTPUT ${deps}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${deps}
  COMMAND ${CMAKE_COMMAND} -E copy ${web}/package.json ${web}/package-lock.json ${deps}
  COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund --prefix ${deps}
  DEPENDS ${web}/package.json ${web}/package-lock.json
  VERBATIM)

add_custom_command(
  OUTPUT linprobe.html
  COMMAND ${NODE} ${web}/bundle.cjs ${web}/index.html ${web}/style.css $<TARGET_FILE:linprobe>
          ${web}/page.js ${deps}/node_modules ${PROJECT_BINARY_DIR}/linprobe.html
  DEPENDS linprobe ${web}/bundle.cjs ${web}/index.html ${web}/style.css ${web}/page.js
          ${web}/transcript.js ${web}/view.js
          ${deps}/node_modules/.package-lock.json
  VERBATIM)
add_custom_target(page ALL DEPENDS linprobe.html)

# The browser drivers of the page's tests and benchmark, pinned by their own
# lock file and installed only on request (cmake --build DIR --target
# test-deps), without install scripts, so that no browser is downloaded:
# the tests drive the browsers installed on the machine.
set(tests ${PROJECT_SOURCE_DIR}/tests)
set(test_deps ${PROJECT_BINARY_DIR}/test-deps)
add_custom_command(
  OUTPUT ${test_deps}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${test_deps}
  COMMAND ${CMAKE_COMMAND} -E copy ${tests}/package.json ${tests}/package-lock.json ${test_deps}
  COMMAND ${CMAKE_COMMAND} -E env PUPPETEER_SKIP_DOWNLOAD=1
          ${NPM} ci --ignore-scripts --no-audit --no-fund --prefix ${test_deps}
  DEPENDS ${tests}/package.json ${tests}/package-lock.json
  VERBATIM)
add_custom_target(test-deps DEPENDS ${test_deps}/node_modules/.package-lock.json)
