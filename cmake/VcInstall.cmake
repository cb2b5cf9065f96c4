# What `cmake --install` puts into a prefix for a host to build against: the
# headers under include/VeloraCloud, the static libraries, the local backend
# program, a CMake package (VeloraCloud::VeloraCloud, and VeloraCloud::DebugUI
# when the ImGui front end is built) and a pkg-config file. Nothing from the
# tests or the benchmarks is installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vc_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/VeloraCloud")

# How a host finds each outside library the installed ones link: the line of
# the CMake package that finds it, and its pkg-config module.
macro(vc_external target find pc)
  string(MAKE_C_IDENTIFIER "${target}" vc_key)
  set(vc_external_${vc_key}_find "${find}")
  set(vc_external_${vc_key}_pc "${pc}")
endmacro()
vc_external(Threads::Threads "find_dependency(Threads)" "")
vc_external(SQLite::SQLite3 "find_dependency(SQLite3)" "sqlite3")
vc_external(CURL::libcurl "find_dependency(CURL)" "libcurl")
vc_external(OpenSSL::Crypto "find_dependency(OpenSSL)" "libcrypto")
vc_external(OpenSSL::SSL "find_dependency(OpenSSL)" "libssl")
vc_external(nlohmann_json::nlohmann_json "find_dependency(nlohmann_json 3.10)" "nlohmann_json")
vc_external(PkgConfig::VC_IMAGE_CODECS
            "find_dependency(PkgConfig)\npkg_check_modules(VC_IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libturbojpeg)"
            "libpng libturbojpeg")
vc_external(PkgConfig::VC_ICU
            "find_dependency(PkgConfig)\npkg_check_modules(VC_ICU REQUIRED IMPORTED_TARGET icu-uc)"
            "icu-uc")
vc_external(PkgConfig::IMGUI "find_dependency(PkgConfig)\npkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)" "imgui")
vc_external(PkgConfig::GLFW "find_dependency(PkgConfig)\npkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)" "glfw3")
vc_external(PkgConfig::STB "find_dependency(PkgConfig)\npkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)" "stb")
vc_external(OpenGL::GL "find_dependency(OpenGL)" "gl")

# Walks the link dependencies of `target` depth first, so that every library
# lands after everything that links it (the order a static link needs):
# VC_LINK_ORDER_LIST gets our libraries, VC_LINK_EXTERNALS the outside ones.
function(vc_walk_links target)
  get_property(seen GLOBAL PROPERTY VC_LINK_SEEN)
  if(target IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY VC_LINK_SEEN ${target})
  get_target_property(type ${target} TYPE)
  set(deps "")
  get_target_property(interface_deps ${target} INTERFACE_LINK_LIBRARIES)
  if(interface_deps)
    list(APPEND deps ${interface_deps})
  endif()
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own_deps ${target} LINK_LIBRARIES)
    if(own_deps)
      list(APPEND deps ${own_deps})
    endif()
  endif()
  foreach(dep IN LISTS deps)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${target} links ${dep}, which the installed package cannot name")
    endif()
    get_target_property(real ${dep} ALIASED_TARGET)
    if(real)
      set(dep ${real})
    endif()
    if(dep MATCHES "^vc_")
      vc_walk_links(${dep})
    else()
      get_property(externals GLOBAL PROPERTY VC_LINK_EXTERNALS)
      if(NOT dep IN_LIST externals)
        string(MAKE_C_IDENTIFIER "${dep}" key)
        if(NOT DEFINED vc_external_${key}_find)
          message(FATAL_ERROR "${target} links ${dep}: say in cmake/VcInstall.cmake how a host finds it")
        endif()
        set_property(GLOBAL APPEND PROPERTY VC_LINK_EXTERNALS ${dep})
      endif()
    endif()
  endforeach()
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_property(order GLOBAL PROPERTY VC_LINK_ORDER_LIST)
    set_property(GLOBAL PROPERTY VC_LINK_ORDER_LIST ${target} ${order})
  endif()
endfunction()

# The find_dependency lines and pkg-config modules of the outside libraries
# that `roots` link, and the -l flags of our own libraries in link order.
function(vc_package_links roots find_out pc_requires_out pc_libs_out)
  set_property(GLOBAL PROPERTY VC_LINK_SEEN "")
  set_property(GLOBAL PROPERTY VC_LINK_EXTERNALS "")
  set_property(GLOBAL PROPERTY VC_LINK_ORDER_LIST "")
  foreach(root IN LISTS roots)
    vc_walk_links(${root})
  endforeach()
  get_property(externals GLOBAL PROPERTY VC_LINK_EXTERNALS)
  get_property(order GLOBAL PROPERTY VC_LINK_ORDER_LIST)
  set(find "")
  set(requires "")
  foreach(external IN LISTS externals)
    string(MAKE_C_IDENTIFIER "${external}" key)
    string(APPEND find "${vc_external_${key}_find}\n")
    if(vc_external_${key}_pc)
      list(APPEND requires ${vc_external_${key}_pc})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES requires)
  list(JOIN requires " " requires)
  set(libs "")
  foreach(lib IN LISTS order)
    string(APPEND libs " -l${lib}")
  endforeach()
  set(${find_out} "${find}" PARENT_SCOPE)
  set(${pc_requires_out} "${requires}" PARENT_SCOPE)
  set(${pc_libs_out} "${libs}" PARENT_SCOPE)
endfunction()

get_property(vc_installed_libraries GLOBAL PROPERTY VC_EXPORTED_LIBRARIES)
list(REMOVE_ITEM vc_installed_libraries vc_devbackend vc_ImGuiFrontEnd)

install(TARGETS ${vc_installed_libraries} EXPORT VeloraCloudTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT VeloraCloudTargets NAMESPACE VeloraCloud:: DESTINATION ${vc_package_dir})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/Platform/" DESTINATION include/VeloraCloud
        FILES_MATCHING PATTERN "*.hpp" PATTERN "ImGuiFrontEnd" EXCLUDE)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/VeloraCloud" DESTINATION include/VeloraCloud
        FILES_MATCHING PATTERN "*.hpp")
if(TARGET velora-devbackend)
  install(TARGETS velora-devbackend RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

vc_package_links(vc_VeloraCloud VC_FIND_DEPENDENCIES VC_PC_REQUIRES VC_PC_LIBS)

set(VC_DEBUGUI_FIND_DEPENDENCIES "")
if(TARGET vc_ImGuiFrontEnd)
  set_target_properties(vc_ImGuiFrontEnd PROPERTIES EXPORT_NAME DebugUI)
  install(TARGETS vc_ImGuiFrontEnd EXPORT VeloraCloudDebugUITargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(EXPORT VeloraCloudDebugUITargets NAMESPACE VeloraCloud:: DESTINATION ${vc_package_dir})
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/Platform/ImGuiFrontEnd" DESTINATION include/VeloraCloud
          FILES_MATCHING PATTERN "*.hpp")
  vc_package_links(vc_ImGuiFrontEnd VC_DEBUGUI_FIND_DEPENDENCIES vc_debugui_requires vc_debugui_libs)
endif()

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/VeloraCloudConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/VeloraCloudConfig.cmake"
                              INSTALL_DESTINATION ${vc_package_dir})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VeloraCloudConfigVersion.cmake"
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/VeloraCloudConfig.cmake" "${PROJECT_BINARY_DIR}/VeloraCloudConfigVersion.cmake"
        DESTINATION ${vc_package_dir})

# The .pc file finds the prefix from where it lies, so a prefix chosen at
# install time (cmake --install --prefix) is right too.
set(vc_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
string(REGEX REPLACE "[^/]+" ".." VC_PC_PREFIX_FROM_PCFILEDIR "${vc_pc_dir}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/velora-cloud.pc.in" "${PROJECT_BINARY_DIR}/velora-cloud.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/velora-cloud.pc" DESTINATION ${vc_pc_dir})
