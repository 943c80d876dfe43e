// One export, from the host's call to the written file or the report.
#include <maya/MFileObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <osgDB/FileNameUtils>
#include <osgDB/Options>

#include <iomanip>
#include <iostream>
#include <locale>
#include <new>
#include <sstream>

#include "export/AnimationGraph.h"
#include "export/HierarchyDepth.h"
#include "export/RunLog.h"
#include "export/write/SafeWrite.h"
#include "plugin/OSGTranslator.h"

namespace {
// The text writers print six significant digits by default; nine give back every
// float exactly. The binary formats ignore the option.
//
// The serializer formats (.osgt, .osgb, .osgx) store an image without pixels as empty
// inline data, which their readers drop or trip over, and .ive stores it as an empty
// image that hides the file beside it; as external references they are kept. When
// images are embedded, each image says itself whether it goes inline.
const char* writerOptionsFor(const std::string& extension, bool embed) {
    if (extension == "osg" || embed) return "precision 9";
    if (extension == "ive") return "precision 9 noTexturesInIVEFile";
    return "precision 9 WriteImageHint=UseExternal";
}

// What the export does with images: .osg cannot hold image data, so there an embed
// becomes a copy.
TextureTravel textureTravelFor(const std::string& extension, bool copy, bool embed) {
    TextureTravel travel;
    travel.embed = embed && extension != "osg";
    travel.copy = copy || (embed && !travel.embed);
    return travel;
}

// Why a target's name is refused, or empty when its format is written.
std::string unsupportedTarget(const std::string& name) {
    if (isSupportedTarget(name)) return "";
    const std::string extension = osgDB::getFileExtensionIncludingDot(name);
    return (extension.empty() ? std::string("the name has no extension")
                              : "the extension \"" + logText(extension) + "\" is not supported") +
           "; the supported extensions are " + kSupportedExtensions;
}

// The end of an export that failed outside OSGWrite, before the log held anything:
// the log is opened afresh, as the failure may have come from opening it, and says
// so; the console does too, in case there is no log.
MStatus failedExport(const char* reason, RunLogFile& runLog) noexcept {
    try {
        if (log_file.is_open()) log_file.close();
        log_file.clear();
        std::string why;
        openRunLog(log_file, kRunLogName, runLog, why);
        log_file << "ERROR: " << reason << std::endl << "export aborted!" << std::endl;
        log_file.close();
    } catch (...) {
    }
    std::cerr << "ERROR: OSG export aborted: " << reason << std::endl;
    return MS::kFailure;
}

// The animation keys that could not be read fail the export; without animation=1
// they are read over, and the log says so.
bool animationKeysRead(const AnimationOptions& animation) {
    if (!animation.enabled) {
        if (animation.hasRange || !animation.clips.empty() || !animation.problems.empty())
            log_file << "WARNING: animation_range and animation_clips are read only with animation=1" << std::endl;
        return true;
    }
    for (const std::string& problem : animation.problems) log_file << "ERROR: " << logText(problem) << std::endl;
    return animation.problems.empty();
}

// The real-time keys that could not be read fail the export; lod_ratio without
// levels is read over, and the log says so.
bool realTimeKeysRead(const RealTimeOptions& realTime) {
    if (realTime.lodRatioGiven && !realTime.lod() && realTime.problems.empty())
        log_file << "WARNING: lod_ratio is read only with lod=2 or more" << std::endl;
    for (const std::string& problem : realTime.problems) log_file << "ERROR: " << logText(problem) << std::endl;
    return realTime.problems.empty();
}

// A cache miss ratio as the log gives it: two decimals, in any locale.
std::string ratioText(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(2) << value;
    return text.str();
}

// A log that could not be written whole is said to be so; without a log, a failed
// export's errors go to the console, where someone may read them.
void closeRunLog(RunLogFile& runLog, bool written) {
    if (!log_file.is_open()) return;
    log_file.close();
    if (log_file.fail() && !runLog.isScratch())
        std::cerr << "WARNING: OSG export: the run log " << runLog.name()
                  << " is incomplete: it could not be written whole (is the disk full?)" << std::endl;
    if (runLog.isScratch() && !written)
        for (const std::string& line : runLog.linesBeginning("ERROR: ")) std::cerr << "OSG export: " << line << std::endl;
    log_file.clear();
}
}  // namespace

MStatus OSGTranslator::writer(const MFileObject& file, const MString& options, FileAccessMode mode) {
    // A file-size limit ends a write with an error, not the application.
    const FileSizeSignalGuard noSignal;
    // Held, and so locked, until the export ends.
    RunLogFile runLog;
    bool finished = false;  // OSGWrite has ended the log with its closing line
    bool written = false;
    // No exception may reach the host: OSGWrite catches those of the export itself,
    // and this catches those the log, the option text or the console throw, such as
    // std::bad_alloc when memory runs out.
    try {
        // The target need not exist yet, so its name is expanded, not resolved.
#if MAYA_API_VERSION >= 800
        const MString fullName = file.expandedFullName();
#else
        const MString fullName = file.fullName();
#endif
        const char* fileName = fullName.asChar();

        // Without a log (no write permission here, or a link or pipe in its place)
        // the export still runs.
        std::string why;
        if (!openRunLog(log_file, kRunLogName, runLog, why)) {
            std::cerr << "WARNING: OSG export without a run log: cannot write " << kRunLogName
                      << " in the current directory: " << why << std::endl;
            openScratchLog(log_file, runLog);
        } else if (runLog.name() != kRunLogName) {
            std::cerr << "WARNING: OSG export: " << kRunLogName << " is in use by another export; this export's run log is "
                      << runLog.name() << std::endl;
        }
        getOptionsValues(options);
        std::cout << "-----" << std::endl;
        std::cout << " Beginning export for " << fileName << std::endl;

        written = OSGWrite(fileName, mode);
        finished = true;

        closeRunLog(runLog, written);
        std::cout << " Done!" << std::endl;
        std::cout << "-------" << std::endl;
    } catch (const std::bad_alloc&) {
        if (!finished) return failedExport("out of memory", runLog);
    } catch (...) {
        if (!finished) return failedExport("UNKNOWN ERROR!", runLog);
    }
    // The outcome is OSGWrite's, whatever the console did after it.
    if (log_file.is_open()) log_file.close();
    return written ? MS::kSuccess : MS::kFailure;
}

bool OSGTranslator::OSGWrite(const char* fileName, FileAccessMode mode) {
    const std::string name(fileName);
    bool written = false;
    // Nothing may escape into the host; the mesh walk catches its own, this catches
    // what scene collection and the database writer throw.
    try {
        const std::string shownName = logText(name);
        const std::string refused = unsupportedTarget(name);
        const std::string extension = osgDB::getLowerCaseFileExtension(name);
        if (refused.empty()) {
            startTextureTravel(extension);
            textureTravel.folder = osgDB::getFilePath(name);
        }
        osg::ref_ptr<osg::Node> root;
        animation.sceneName = osgDB::getStrippedName(name);
        animationFailed = false;
        if (!refused.empty()) {
            log_file << "ERROR: cannot write file: " << shownName << ": " << refused << std::endl;
        } else if (!animationKeysRead(animation) || !realTimeKeysRead(realTime)) {
            // Their errors are in the log.
        } else if (getMayaSceneAsOSGNode(root, mode) && allTriangulated && droppedMeshes.empty()) {
            if (realTime.any()) shapeSceneForRealTime(root);
            std::string cannotWrite = animation.enabled ? animationWriteProblem(*root, extension) : "";
            if (cannotWrite.empty() && keep_hierarchy) cannotWrite = hierarchyDepthProblem(*root, extension);
            if (!cannotWrite.empty()) {
                log_file << "ERROR: cannot write file: " << shownName << ": " << cannotWrite << std::endl;
            } else {
                log_file << "\nwriting file: " << shownName << std::endl;
                osg::ref_ptr<osgDB::Options> writerOptions =
                    new osgDB::Options(writerOptionsFor(extension, textureTravel.embed));
                std::string error;
                written = writeSceneFile(*root, name, *writerOptions, error);
                if (!written) log_file << "ERROR: could not write file: " << shownName << ": " << error << std::endl;
                if (written && textureTravel.copy) copyPlacedTextures();
            }
        } else {
            // A file without a mesh that failed would replace the user's with less.
            if (!droppedMeshes.empty()) reportDroppedMeshes();
            if (!allTriangulated || (!interrupted && !animationFailed && droppedMeshes.empty()))
                outNonTriangulatedNodesError();
        }
    } catch (...) {
        written = false;
        log_file << "ERROR: UNKNOWN ERROR!" << std::endl;
    }
    // Embedded images are held by their placements: released with the scene.
    placedTextures.clear();
    log_file << (written ? "export has been finished!" : "export aborted!") << std::endl;
    return written;
}

void OSGTranslator::startTextureTravel(const std::string& extension) {
    textureTravel = textureTravelFor(extension, copy_textures, embed_textures);
    if (embed_textures && !textureTravel.embed)
        log_file << "WARNING: embed_textures: the ." << extension
                 << " format cannot hold image data; the images are copied beside the file instead" << std::endl;
}

void OSGTranslator::shapeSceneForRealTime(osg::ref_ptr<osg::Node>& root) {
    const RealTimeFigures figures = shapeForRealTime(root, realTime, use_short_if_possible);
    auto count = [](std::size_t n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); };
    if (realTime.lod()) {
        log_file << "lod: " << realTime.lodLevels << " levels";
        if (figures.lodGeometries > 0) {
            log_file << " (";
            for (std::size_t k = 0; k < figures.levelTriangles.size(); ++k)
                log_file << (k == 0 ? "" : ", ") << figures.levelTriangles[k];
            log_file << " triangles)";
        }
        log_file << " for " << count(figures.lodGeometries, " geometry", " geometries") << " of " << kLodMinTriangles
                 << " triangles or more; " << figures.smallGeometries << " smaller kept as they are";
        if (figures.stoppedEarly > 0)
            log_file << "; " << figures.stoppedEarly << " with fewer levels (the simplifier could not go on)";
        log_file << std::endl;
    }
    if (realTime.optimize)
        log_file << "optimize: " << count(figures.drawCallsBefore, " draw call", " draw calls") << " -> "
                 << figures.drawCallsAfter << ", ACMR " << ratioText(figures.acmrBefore) << " -> "
                 << ratioText(figures.acmrAfter) << " (" << kFifoVertices << "-vertex FIFO)" << std::endl;
}

void OSGTranslator::reportDroppedMeshes() {
    log_file << "ERROR: no file is written: " << droppedMeshes.size()
             << (droppedMeshes.size() == 1 ? " mesh" : " meshes") << " could not be converted:";
    for (const std::string& mesh : droppedMeshes)
        log_file << (mesh.empty() ? " (a mesh whose name could not be read)" : " \"" + logText(mesh) + "\"");
    log_file << (memoryRanOut ? " (memory ran out)" : "") << std::endl;
}
