# cmake -DHEADERS=<include folder> -DKIT=<kit folder> -DAPI_VERSION=<n> -DLIBRARIES=<a;b> -P LayOutStandinKit.cmake
# Copies the stand-in's headers into KIT/include with MAYA_API_VERSION set to
# API_VERSION, and links its libraries into KIT/lib.
file(REMOVE_RECURSE ${KIT}/include)
file(COPY ${HEADERS}/ DESTINATION ${KIT}/include)
file(READ ${HEADERS}/maya/MTypes.h types)
string(REGEX REPLACE "#define MAYA_API_VERSION [0-9]+" "#define MAYA_API_VERSION ${API_VERSION}" types "${types}")
file(WRITE ${KIT}/include/maya/MTypes.h "${types}")
file(MAKE_DIRECTORY ${KIT}/lib)
foreach(library ${LIBRARIES})
  get_filename_component(name ${library} NAME)
  file(CREATE_LINK ${library} ${KIT}/lib/${name} SYMBOLIC)
endforeach()
