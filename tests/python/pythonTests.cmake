# The Python package's tests: pytest on the package as the build tree assembles it, one test per
# test file so that they run side by side. Left out, with a note, where pytest is missing.
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest" RESULT_VARIABLE zeq_no_pytest
  OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
if(NOT zeq_no_pytest EQUAL 0)
  message(STATUS "pytest not found for ${Python3_EXECUTABLE}: the Python package's tests are not run")
  return()
endif()
file(GLOB zeq_python_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*Test.py)
foreach(test ${zeq_python_tests})
  get_filename_component(stem ${test} NAME_WE)
  add_test(NAME Python.${stem}
    COMMAND ${Python3_EXECUTABLE} -m pytest -q -rs ${test}
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(Python.${stem} PROPERTIES
    ENVIRONMENT "PYTHONPATH=${PROJECT_BINARY_DIR}/python;PYTHONDONTWRITEBYTECODE=1"
    TIMEOUT 600)
endforeach()
