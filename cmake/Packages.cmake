# Every package of the tree, in dependency order (a package comes after what it
# uses). Directories that do not exist yet are skipped.
set(QUILLET_PACKAGES
    pkg/nvx-shared/result
    pkg/nvx-shared/unicode
    pkg/nvx-shared/gofmt
    pkg/nvx-shared/json
    pkg/platform
    pkg/nvx-shared/nvxlogger
    pkg/nvx-shared/helpers
    pkg/nvx-shared/unixsocket
    pkg/nvx_lib
    pkg/agent-types/utils
    pkg/agent-types/settings
    pkg/agent-types/types/windata
    pkg/zwp
    pkg/agent-types/types
    pkg/agent-types/connectors
    pkg/agent-types/connectors/wmi_types
    pkg/agent-types/connectors/database
    pkg/remote_tools
    pkg/win_tools
    pkg/agent-types/modules/common
    pkg/agent-types/modules/windows
    cmd/quillet
    test/db
    test/refserver
    test/tools
    test/e2e
    bench
)
foreach(dir IN LISTS QUILLET_PACKAGES)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endforeach()
