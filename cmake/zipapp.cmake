# SPDX-License-Identifier: MIT
# Packs the checker, check/__main__.py and the package check/linprobe_check,
# into one runnable file: a zip archive after a #! line, which Python runs
# as `python3 FILE` and the system as FILE.  CMake alone makes it, so that
# a build without Python still has its checker to install and ship.
#   cmake -DSOURCE=check -DOUTPUT=FILE -P cmake/zipapp.cmake
cmake_minimum_required(VERSION 3.21)
foreach(variable SOURCE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "zipapp.cmake: -D${variable}=... is missing")
  endif()
endforeach()

file(GLOB modules RELATIVE ${SOURCE} ${SOURCE}/__main__.py ${SOURCE}/linprobe_check/*.py)
list(SORT modules)
if(NOT "__main__.py" IN_LIST modules)
  message(FATAL_ERROR "zipapp.cmake: no __main__.py in ${SOURCE}")
endif()

set(archive ${OUTPUT}.zip)
set(start ${OUTPUT}.start)
# A fixed time for every member, so that the same sources make the same file.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip
                        "--mtime=2000-01-01 00:00:00 UTC" -- ${modules}
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "zipapp.cmake: cannot pack ${SOURCE} into ${archive}")
endif()
file(WRITE ${start} "#!/usr/bin/env python3\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${start} ${archive}
                OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE failed)
file(REMOVE ${archive} ${start})
if(failed)
  message(FATAL_ERROR "zipapp.cmake: cannot write ${OUTPUT}")
endif()
file(CHMOD ${OUTPUT} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
