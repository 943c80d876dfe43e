+ PLATFORM:linux osgExport 3.0 ./osgExport
+ PLATFORM:win64 osgExport 3.0 ./osgExport
+ PLATFORM:mac osgExport 3.0 ./osgExport
