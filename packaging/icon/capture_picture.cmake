# Runs dodeca-capture for one picture of the demo:
#   cmake -DCAPTURE=PROGRAM -DFRAME=K -DPICTURE=FILE -P capture_picture.cmake
# The program exits with the demo's status, 35, which a build step would take
# for a failure; any other status is one.
math(EXPR passes "${FRAME} + 1")
execute_process(COMMAND ${CAPTURE} --passes ${passes} --png ${PICTURE} --frame ${FRAME}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 35)
  file(REMOVE ${PICTURE})
  message(FATAL_ERROR "${CAPTURE} gave status ${status}, not 35")
endif()
