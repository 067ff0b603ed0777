# Runs the example host in a folder of its own, which is removed afterwards: the host writes its
# result files, dump and log into the current folder. Fails when the host fails or writes none of
# them.
set(folder "${WORK}/exampleRun")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${EXAMPLE}" WORKING_DIRECTORY "${folder}" RESULT_VARIABLE status)
file(GLOB written "${folder}/zeq_example*")
file(REMOVE_RECURSE "${folder}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the example host failed: ${status}")
endif()
list(LENGTH written count)
if(count EQUAL 0)
  message(FATAL_ERROR "the example host wrote no file")
endif()
