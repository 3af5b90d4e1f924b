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
  -sEXPORTED_FUNCTIONS=_main,_linprobeHashInput,_linprobeFold,_linprobeHash
  -sEXPORTED_RUNTIME_METHODS=ccall
  -sSINGLE_FILE=1
  -sENVIRONMENT=web,node
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=512MB)
# Debian's Emscripten loads acorn and its other JavaScript modules from
# Debian's node packages, where only Debian's own Node.js looks; a Node.js
# of another origin is shown them for the link, which is where emcc runs it.
if(EXISTS /usr/share/nodejs/acorn)
  set_property(TARGET linprobe PROPERTY CXX_LINKER_LAUNCHER
               ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# npm_ci(SOURCE DEST): the packages that SOURCE's package-lock.json pins,
# installed into DEST by npm ci, which checks every package against the
# hashes there; no install script runs, so no browser is downloaded.
function(npm_ci source dest)
  add_custom_command(
    OUTPUT ${dest}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dest}
    COMMAND ${CMAKE_COMMAND} -E copy ${source}/package.json ${source}/package-lock.json ${dest}
    COMMAND ${CMAKE_COMMAND} -E env PUPPETEER_SKIP_DOWNLOAD=1
            ${NPM} ci --ignore-scripts --no-audit --no-fund --prefix ${dest}
    DEPENDS ${source}/package.json ${source}/package-lock.json
    VERBATIM)
endfunction()

# xterm.js and its fit add-on, which the page ships.
set(web ${PROJECT_SOURCE_DIR}/web)
set(deps ${PROJECT_BINARY_DIR}/web-deps)
npm_ci(${web} ${deps})

add_custom_command(
  OUTPUT linprobe.html
  COMMAND ${NODE} ${web}/bundle.cjs ${web}/index.html ${web}/style.css $<TARGET_FILE:linprobe>
          ${web}/start.js ${web}/page.js ${web}/worker.js ${deps}/node_modules ${PROJECT_BINARY_DIR}/linprobe.html
  DEPENDS linprobe ${web}/bundle.cjs ${web}/index.html ${web}/style.css ${web}/page.js
          ${web}/start.js ${web}/worker.js ${web}/program.js ${web}/lines.js ${web}/transcript.js ${web}/view.js ${web}/predict.js ${web}/hold.js ${web}/feed.js
          ${deps}/node_modules/.package-lock.json
  VERBATIM)
add_custom_target(page ALL DEPENDS linprobe.html)

# The browser drivers of the page's tests and benchmark, installed only on
# request (cmake --build DIR --target test-deps): the tests drive the
# browsers installed on the machine.
set(test_deps ${PROJECT_BINARY_DIR}/test-deps)
npm_ci(${PROJECT_SOURCE_DIR}/tests ${test_deps})
add_custom_target(test-deps DEPENDS ${test_deps}/node_modules/.package-lock.json)
