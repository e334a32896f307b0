# System DLLs that a run may not need are loaded when first called: each one
# gets a delay-import library made from the toolchain's import library, so
# that `quillet.exe -version`, and runs that never reach a DLL (WinHTTP under
# -offline), do not pay for loading it.
#
# quillet_delay_load(<out-var> <dll>...) sets <out-var> to the libraries to
# link in place of the plain import libraries: the delay-import libraries and
# the delay-load helper.
function(quillet_delay_load out)
    set(dir ${CMAKE_BINARY_DIR}/delayload)
    file(MAKE_DIRECTORY ${dir})
    set(libs)
    foreach(dll IN LISTS ARGN)
        set(lib ${dir}/libdelay_${dll}.a)
        if(NOT EXISTS ${lib})
            find_library(QUILLET_IMPORT_${dll} NAMES lib${dll}.a REQUIRED)
            execute_process(COMMAND ${CMAKE_NM} -g ${QUILLET_IMPORT_${dll}}
                            OUTPUT_VARIABLE symbols ERROR_QUIET)
            string(REGEX MATCHALL "I __imp_[A-Za-z0-9_]+" imports "${symbols}")
            list(TRANSFORM imports REPLACE "^I __imp_" "")
            list(REMOVE_DUPLICATES imports)
            if(NOT imports)
                message(FATAL_ERROR "no exports found in ${QUILLET_IMPORT_${dll}}")
            endif()
            list(JOIN imports "\n" exports)
            file(WRITE ${dir}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
            execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${dir}/${dll}.def
                                    --output-delaylib ${lib}
                            RESULT_VARIABLE rc)
            if(NOT rc EQUAL 0)
                message(FATAL_ERROR "dlltool could not make ${lib}")
            endif()
        endif()
        list(APPEND libs ${lib})
    endforeach()
    list(APPEND libs delayimp)
    set(${out} ${libs} PARENT_SCOPE)
endfunction()
