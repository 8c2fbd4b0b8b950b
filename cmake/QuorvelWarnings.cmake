# quorvel_warnings: an interface target with the project's warning flags.
# Warnings are errors, on every compiler.
add_library(quorvel_warnings INTERFACE)
if(MSVC)
  target_compile_options(quorvel_warnings INTERFACE /W4 /WX)
else()
  target_compile_options(quorvel_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
  # GCC 12 reports -Wrestrict inside libstdc++'s string concatenation at -O2
  # (GCC bug 105329); the warning says nothing about our code there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(quorvel_warnings INTERFACE -Wno-restrict)
  endif()
endif()
