# Every package of the tree, in dependency order (a package comes after what it uses).
set(QUILLET_PACKAGES
    pkg/nvx-shared/result
    pkg/nvx-shared/gofmt
    pkg/nvx-shared/json
    pkg/nvx-shared/nvxlogger
    cmd/quillet
)
foreach(dir IN LISTS QUILLET_PACKAGES)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endforeach()
