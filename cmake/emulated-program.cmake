# bdu_program_path(<target> <variable>): how a test starts one of the project's programs. In a
# cross build that is a host shell script that runs it under the emulator, as ctest runs the tests.
function(bdu_program_path target variable)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${variable} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" emulator)
  set(script ${CMAKE_BINARY_DIR}/emulated/${target})
  set(${variable} ${script} PARENT_SCOPE)
  # Several tests may start the same program: write its script once.
  get_property(written GLOBAL PROPERTY bdu_emulated_${target})
  if(written)
    return()
  endif()
  set_property(GLOBAL PROPERTY bdu_emulated_${target} TRUE)
  file(GENERATE OUTPUT ${script}
       CONTENT "#!/bin/sh\nexec \"${emulator}\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
