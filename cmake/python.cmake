# Finds the Python interpreter and headers and pybind11 for the Python package; the package is left
# out, with a note, when one of them is missing.
#
# Without Python3_EXECUTABLE given, the interpreter is the first of python3 on PATH and
# /usr/bin/python3 that can import pandas (the package's tables), so that a Debian machine with a
# private interpreter first on PATH (pyenv) still builds for the system Python, which holds
# Debian's pandas and Dask.
if(NOT DEFINED Python3_EXECUTABLE)
  find_program(ZEQ_PATH_PYTHON3 NAMES python3)
  mark_as_advanced(ZEQ_PATH_PYTHON3)
  foreach(candidate ${ZEQ_PATH_PYTHON3} /usr/bin/python3)
    if(EXISTS "${candidate}")
      execute_process(COMMAND "${candidate}" -c "import pandas" RESULT_VARIABLE zeq_no_pandas
        OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
      if(zeq_no_pandas EQUAL 0)
        set(Python3_EXECUTABLE "${candidate}" CACHE FILEPATH "The Python interpreter of the Python package")
        break()
      endif()
    endif()
  endforeach()
endif()

find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
if(Python3_FOUND)
  find_package(pybind11 CONFIG QUIET)
endif()
if(Python3_FOUND AND pybind11_FOUND)
  message(STATUS "Python package: Python ${Python3_VERSION} (${Python3_EXECUTABLE}), pybind11 ${pybind11_VERSION}")
  add_subdirectory(python)
  set(ZEQ_PYTHON_BUILT ON)
else()
  message(STATUS "Python headers or pybind11 not found: the Python package is not built")
  set(ZEQ_PYTHON_BUILT OFF)
endif()
