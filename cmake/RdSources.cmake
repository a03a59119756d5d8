# Adds the sources of one subsystem folder to rdcore. Platform files are named
# by suffix and picked here: *_win.cpp on Windows; *_x11.cpp, *_linux.cpp and
# *_xdg.cpp elsewhere.
function(rdcp_add_folder_sources)
    file(GLOB _all CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    list(FILTER _all EXCLUDE REGEX "/main\\.cpp$")
    if(WIN32)
        list(FILTER _all EXCLUDE REGEX "_(x11|linux|xdg)\\.cpp$")
    else()
        list(FILTER _all EXCLUDE REGEX "_win\\.cpp$")
    endif()
    target_sources(rdcore PRIVATE ${_all})
endfunction()
