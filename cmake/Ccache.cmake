# Rebuilds stay fast when ccache is around; the build never requires it.
find_program(VESK_CCACHE ccache)
if(VESK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER ${VESK_CCACHE} CACHE STRING "")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${VESK_CCACHE} CACHE STRING "")
endif()
