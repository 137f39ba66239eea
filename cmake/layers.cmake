# tamber_layer(<name> <sources>...) makes the static library tamber_<name> of
# the folder <name>, as the graph in the top CMakeLists.txt declares it:
#
# - Its include root is a folder of the build tree holding one link, <name>,
#   to the source folder, so "<name>/file.h" is found through it and through
#   nothing else. The root is a PUBLIC include directory: only the layers that
#   link tamber_<name> (directly or through the layers they use) see its
#   headers. No layer has the repository's root on its include path.
# - It links the libraries of the layers it uses, and no others.
# - With the tests, the executable tamber_<name>_alone links the whole library
#   (every object, used or not) with only those libraries, so a call into a
#   layer the graph does not give it is an undefined reference, and the build
#   fails.
function(tamber_layer name)
  if(NOT name IN_LIST TAMBER_LAYERS)
    message(FATAL_ERROR "${name}/ is not among the layers (${TAMBER_LAYERS})")
  endif()
  add_library(tamber_${name} STATIC ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  target_include_directories(tamber_${name} PUBLIC ${root})
  foreach(used IN LISTS TAMBER_USES_${name})
    target_link_libraries(tamber_${name} PUBLIC tamber_${used})
  endforeach()
  if(TAMBER_TESTS AND NOT TAMBER_FUZZ)
    set(main ${PROJECT_BINARY_DIR}/include-roots/alone_main.cpp)
    if(NOT EXISTS ${main})
      file(WRITE ${main} "// Links one layer alone: see cmake/layers.cmake.\nint main() { return 0; }\n")
    endif()
    add_executable(tamber_${name}_alone ${main})
    target_link_libraries(tamber_${name}_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tamber_${name}>")
  endif()
endfunction()

# Writes the graph for the layering test, a line per layer with tab-separated
# fields: the name, its source folder, its include root, the layers it uses
# as declared, the libraries it actually links (both space-separated), and
# its library file.
# A line "outside" names the folders outside the layers.
function(tamber_write_layer_graph file)
  set(text "outside\t${TAMBER_OUTSIDE_LAYERS}\n")
  string(REPLACE ";" " " text "${text}")
  foreach(layer IN LISTS TAMBER_LAYERS)
    string(REPLACE ";" " " uses "${TAMBER_USES_${layer}}")
    string(APPEND text "${layer}\t${PROJECT_SOURCE_DIR}/${layer}\t${PROJECT_BINARY_DIR}/include-roots/${layer}\t"
           "${uses}\t$<JOIN:$<TARGET_PROPERTY:tamber_${layer},LINK_LIBRARIES>, > "
           "$<JOIN:$<TARGET_PROPERTY:tamber_${layer},INTERFACE_LINK_LIBRARIES>, >\t$<TARGET_FILE:tamber_${layer}>\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${text}")
endfunction()
