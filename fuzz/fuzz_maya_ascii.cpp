// A Maya ASCII file read into the host scene: any bytes give a scene or a
// MayaAsciiError, never a crash, a hang or any other exception. The first byte's low
// bit asks for triangulation. The reader reads by name, so each input is written to a
// file in the current directory (scripts/fuzz.sh runs the target in a folder it
// clears).
#include <standin/Scene.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "maya_ascii/records.h"
#include "maya_ascii/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "fuzz_maya_ascii-" + std::to_string(getpid()) + ".ma";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    standin::resetScene();
    MayaAsciiOptions options;
    options.triangulate = size > 0 && (data[0] & 1) != 0;
    try {
        readMayaAscii(path, options);
    } catch (const MayaAsciiError&) {
        // a file it cannot read, said so
    }
    return 0;
}
