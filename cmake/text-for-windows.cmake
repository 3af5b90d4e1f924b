# SPDX-License-Identifier: MIT
# cmake -DIN=FILE -DOUT=FILE [-DGROFF=groff] -P text-for-windows.cmake
# Writes IN with Windows line ends; with GROFF, IN is a manual page and is
# rendered as plain text first.
if(GROFF)
  # ASCII, so that the text reads the same in any code page.  A character
  # that ASCII lacks gets a spelling of its own here; any other that groff
  # cannot render, which it would drop with a warning, stops the build.
  set(fallbacks ${OUT}.fallbacks)
  file(WRITE ${fallbacks} ".fchar \\[S2] ^2\n")
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${fallbacks} ${IN}
                  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE failed)
  file(REMOVE ${fallbacks})
  if(failed OR warnings)
    message(FATAL_ERROR "groff could not render ${IN} as it is:\n${warnings}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
