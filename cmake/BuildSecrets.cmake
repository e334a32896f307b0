# Secrets and switches fixed at build time. Each is a cache variable so a
# deployment build passes its own with -D; the defaults are development values.
#
# They reach the program only as compile definitions of the one source file
# that holds them (pkg/nvx-shared/helpers/build_secrets.cpp); nothing logs them.

# AES-256 key of the encrypted configuration file (64 hexadecimal digits); the
# configuration tool must be given the same key.
set(QUILLET_CONFIG_KEY "0ff9eab9e3432cbb8fd28bad9c925a1e56d2a3e82641a2e2c355d608bbc0cba8"
    CACHE STRING "Configuration file key (64 hex digits; development default)")
# The 15-character text sealed into the X-NVX-TOKEN header, agreed with the server.
set(QUILLET_AGENT_TOKEN "quillet-dev-tok"
    CACHE STRING "Agent token sent to the server (15 characters; development default)")
# AES-256 key that hides command and query texts in debug log lines.
set(QUILLET_LOG_TEXT_KEY "14c9d5ee6bfa7c633c8d89ed53c3d1316a14bbf645811624f17cc31a3e5a2937"
    CACHE STRING "Log-text key (64 hex digits; development default)")
# The NVX_TEST value that leaves log texts in the clear.
set(QUILLET_TEST_ACCESS "7b9f0a6e8d2c4f1b6a8e0d3f9c7b5a2e"
    CACHE STRING "NVX_TEST access value (32 lower-case hex digits)")

foreach(var QUILLET_CONFIG_KEY QUILLET_LOG_TEXT_KEY)
    if(NOT ${var} MATCHES "^[0-9a-fA-F]+$")
        message(FATAL_ERROR "${var} must be 64 hexadecimal digits")
    endif()
    string(LENGTH "${${var}}" len)
    if(NOT len EQUAL 64)
        message(FATAL_ERROR "${var} must be 64 hexadecimal digits")
    endif()
endforeach()
string(LENGTH "${QUILLET_AGENT_TOKEN}" token_len)
if(NOT token_len EQUAL 15 OR NOT QUILLET_AGENT_TOKEN MATCHES "^[ -~]+$"
   OR QUILLET_AGENT_TOKEN MATCHES "[\"\\\\]")
    message(FATAL_ERROR "QUILLET_AGENT_TOKEN must be 15 printable characters without quotes or backslashes")
endif()
if(NOT QUILLET_TEST_ACCESS MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "QUILLET_TEST_ACCESS must be lower-case hexadecimal")
endif()

# Compile definitions for the secrets file: each key as four 64-bit words.
function(quillet_secret_definitions out)
    set(defs)
    foreach(name CONFIG_KEY LOG_TEXT_KEY)
        foreach(i 0 1 2 3)
            math(EXPR start "${i} * 16")
            string(SUBSTRING "${QUILLET_${name}}" ${start} 16 word)
            list(APPEND defs "QUILLET_${name}_${i}=0x${word}ULL")
        endforeach()
    endforeach()
    list(APPEND defs "QUILLET_AGENT_TOKEN=\"${QUILLET_AGENT_TOKEN}\""
         "QUILLET_TEST_ACCESS=\"${QUILLET_TEST_ACCESS}\"")
    set(${out} ${defs} PARENT_SCOPE)
endfunction()
