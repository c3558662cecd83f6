# The layers of the two programs, one static library per directory, each compiled with only
# the headers of itself and of the layers it builds on on its include path: a toolkit file
# that includes a collection or albry header, or rankit code that includes the toolkit, does
# not build. Every .cpp of a layer's directory belongs to it (a program's main.cpp excepted),
# so a new file in an existing directory needs no change here.
#
# One line a layer: directory, library, the layers it builds on. The main build and the fuzz
# build (tests/fuzz) both make their libraries from this list.
set(ALBRY_LAYERS
  "platform   platform"
  "collection collection platform"
  "toolkit    toolkit    platform"
  "exchange   exchange   collection"
  "albry      albry_core toolkit collection exchange"
  "rankit     rankit_core collection")

# A directory in the build whose only entry is a link named <dir> to the source directory, so
# that "<dir>/file.h" and nothing else is found through it.
function(albry_include_root dir result)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${dir})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${dir})
    file(CREATE_LINK ${ALBRY_ROOT}/${dir} ${root}/${dir} SYMBOLIC)
  endif()
  set(${result} ${root} PARENT_SCOPE)
endfunction()

# Makes the libraries of ALBRY_LAYERS, each named <prefix><library>.
function(albry_add_layers prefix)
  file(WRITE ${CMAKE_BINARY_DIR}/empty.cpp "")
  set(layer_list "")
  foreach(entry IN LISTS ALBRY_LAYERS)
    string(REGEX REPLACE " +" ";" fields "${entry}")
    list(POP_FRONT fields dir library)
    file(GLOB sources CONFIGURE_DEPENDS ${ALBRY_ROOT}/${dir}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(NOT sources)
      set(sources ${CMAKE_BINARY_DIR}/empty.cpp)  # a layer whose directory has no sources yet
    endif()
    albry_include_root(${dir} root)
    add_library(${prefix}${library} STATIC ${sources})
    target_include_directories(${prefix}${library} PUBLIC ${root})
    foreach(used IN LISTS fields)
      target_link_libraries(${prefix}${library} PUBLIC ${prefix}${used})
    endforeach()
    list(JOIN fields " " below)
    string(APPEND layer_list "${library} $<TARGET_FILE:${prefix}${library}> ${below}\n")
  endforeach()
  # For scripts/check-layers: each library, its file and the layers it builds on.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/${prefix}layers.txt CONTENT "${layer_list}")

  # The platform layer's own libraries: the terminal's (ncurses), and the print spooler's,
  # loaded at run time, of which the build needs only the header.
  target_link_libraries(${prefix}platform PUBLIC PkgConfig::NCURSES ${CMAKE_DL_LIBS})
  find_path(CUPS_INCLUDE_DIR cups/cups.h)
  if(CUPS_INCLUDE_DIR)
    target_include_directories(${prefix}platform PRIVATE ${CUPS_INCLUDE_DIR})
    target_compile_definitions(${prefix}platform PRIVATE ALBRY_HAVE_CUPS=1)
  endif()

  # The sorter shares its work among threads.
  find_package(Threads REQUIRED)
  target_link_libraries(${prefix}rankit_core PUBLIC Threads::Threads)

  # The exchange layer's own library (JSON), once it has sources; it reads and writes CSV
  # itself.
  file(GLOB exchange_sources ${ALBRY_ROOT}/exchange/*.cpp)
  if(exchange_sources)
    find_package(nlohmann_json 3 REQUIRED)
    target_link_libraries(${prefix}exchange PRIVATE nlohmann_json::nlohmann_json)
  endif()
endfunction()
