# Warning, sanitizer and kernel flags shared by every target of the project.
add_library(vortana_options INTERFACE)
target_compile_options(vortana_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wconversion -Wno-sign-conversion
  $<$<BOOL:${VORTANA_WERROR}>:-Werror>)
if(VORTANA_FUZZ)
  # Coverage for libFuzzer in every library the fuzz targets link.
  # Undefined behaviour stops the run, so that the fuzzer reports it. SSSE3
  # for the whole build: clang 14 does not carry a function's
  # target("ssse3") into the OpenMP regions outlined from it.
  target_compile_options(vortana_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=all -mssse3)
  target_link_options(vortana_options INTERFACE -fsanitize=address,undefined)
endif()
if(VORTANA_SANITIZE)
  target_compile_options(vortana_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vortana_options INTERFACE -fsanitize=address,undefined)
endif()
if(VORTANA_PORTABLE)
  # The kernels other processors (phones, tablets) build, tested on this one.
  target_compile_definitions(vortana_options INTERFACE VORTANA_PORTABLE)
endif()
