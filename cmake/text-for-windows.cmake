# SPDX-License-Identifier: MIT
# cmake -DIN=FILE -DOUT=FILE [-DGROFF=groff] -P text-for-windows.cmake
# Writes IN with Windows line ends; with GROFF, IN is a manual page and is
# rendered as plain text first.
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${IN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "groff could not render ${IN}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
