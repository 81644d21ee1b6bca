# The layers, checked when the build is configured: core (and the shared option readers) links no
# Qt at all, the link links QtCore and QtNetwork only, and no flow library links QtWidgets. A link
# added against these rules stops the configure step with the path that breaks them.

# Every target that `target` links, directly or through the libraries it links, as
# "a -> b -> c" paths keyed by the name of the last target.
function(quillon_linked_targets target out_names out_paths)
  set(names "")
  set(paths "")
  set(queue "${target}")
  set(queue_paths "${target}")
  while(queue)
    list(POP_FRONT queue current)
    list(POP_FRONT queue_paths current_path)
    # Qt's own targets are where a search ends: what Qt links inside is not ours to judge.
    if(NOT TARGET "${current}" OR current MATCHES "^Qt6?::")
      continue()
    endif()
    get_target_property(aliased "${current}" ALIASED_TARGET)
    if(aliased)
      set(current "${aliased}")
    endif()
    set(links "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(value "${current}" ${property})
      if(value)
        list(APPEND links ${value})
      endif()
    endforeach()
    foreach(link IN LISTS links)
      # A static library's private links reach its users as $<LINK_ONLY:...>; other generator
      # expressions are searched for the targets they name.
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)?" candidates "${link}")
      foreach(candidate IN LISTS candidates)
        # Imported targets found in a subfolder are not visible here, but their names say
        # enough: anything with a namespace counts.
        if((TARGET "${candidate}" OR candidate MATCHES "::") AND NOT candidate IN_LIST names)
          list(APPEND names "${candidate}")
          list(APPEND paths "${current_path} -> ${candidate}")
          list(APPEND queue "${candidate}")
          list(APPEND queue_paths "${current_path} -> ${candidate}")
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out_names} "${names}" PARENT_SCOPE)
  set(${out_paths} "${paths}" PARENT_SCOPE)
endfunction()

# Fails the configure step when a library target of `folder` (or the targets given) links a
# target matching `forbidden` that `allowed` does not match.
function(quillon_forbid_links layer forbidden allowed)
  cmake_parse_arguments(L "" "" "FOLDERS;TARGETS" ${ARGN})
  set(targets ${L_TARGETS})
  foreach(folder IN LISTS L_FOLDERS)
    if(EXISTS "${folder}/CMakeLists.txt")
      get_property(folder_targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
      list(APPEND targets ${folder_targets})
    endif()
  endforeach()
  foreach(target IN LISTS targets)
    get_target_property(type "${target}" TYPE)
    if(NOT type MATCHES "LIBRARY$")
      continue()
    endif()
    quillon_linked_targets("${target}" names paths)
    foreach(name path IN ZIP_LISTS names paths)
      if(name MATCHES "${forbidden}" AND NOT (allowed AND name MATCHES "${allowed}"))
        message(FATAL_ERROR "Layering: ${layer} library ${target} must not link ${name}\n"
                            "  (${path})")
      endif()
    endforeach()
  endforeach()
endfunction()

function(quillon_check_layers)
  set(src "${PROJECT_SOURCE_DIR}/src")
  set(qt_target "^Qt6?::")
  set(widget_targets "^(Qt6?::(Widgets|PrintSupport|OpenGLWidgets)|QCustomPlotQt6::.*)$")
  quillon_forbid_links(core "${qt_target}" "" FOLDERS "${src}/core" "${src}/logger_options"
    "${src}/command_grammar")
  quillon_forbid_links(link "${qt_target}" "^Qt6?::(Core|Network)$" FOLDERS "${src}/link")
  quillon_forbid_links(alerting "${qt_target}" "^Qt6?::(Core|Network)$" FOLDERS "${src}/alerting")
  # Flow libraries: the shared log and archive work, and every window's non-widget part.
  set(flow_targets "")
  foreach(folder logs archive monitor setup_window data_logger_window main_window log_chart_window
                 site_window)
    if(EXISTS "${src}/${folder}/CMakeLists.txt")
      get_property(folder_targets DIRECTORY "${src}/${folder}" PROPERTY BUILDSYSTEM_TARGETS)
      foreach(target IN LISTS folder_targets)
        if(folder MATCHES "^(logs|archive|monitor)$" OR target MATCHES "_flows$")
          list(APPEND flow_targets "${target}")
        endif()
      endforeach()
    endif()
  endforeach()
  quillon_forbid_links(flow "${widget_targets}" "" TARGETS ${flow_targets})
endfunction()
