// bench_frames: draws a scene file in an osgViewer window from its home position for
// a number of frames and prints the time per frame, with the viewer's own statistics
// (cull, draw and GPU time) over its last frames. Debian's osgviewer has no option
// that stops after a number of frames, so this is its loop, timed.
#include <osg/Stats>
#include <osg/Timer>
#include <osgDB/ReadFile>
#include <osgGA/TrackballManipulator>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The viewer's average of attribute over the frames its statistics still hold, in ms.
double averagedMs(osg::Stats& stats, const std::string& attribute) {
    double value = 0;
    if (!stats.getAveragedAttribute(stats.getEarliestFrameNumber(), stats.getLatestFrameNumber() - 1, attribute, value))
        return -1;
    return value * 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_frames FILE [FRAMES]   (FRAMES default 200; 20 more are drawn first)\n");
        return 2;
    }
    const int frames = argc == 3 ? std::atoi(argv[2]) : 200;
    osg::ref_ptr<osg::Node> scene = osgDB::readNodeFile(argv[1]);
    if (!scene || frames < 1) {
        std::fprintf(stderr, "bench_frames: cannot read %s\n", argv[1]);
        return 1;
    }
    osgViewer::Viewer viewer;
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer.setUpViewInWindow(0, 0, 1024, 768);
    viewer.setSceneData(scene.get());
    viewer.setCameraManipulator(new osgGA::TrackballManipulator());
    viewer.realize();
    if (!viewer.isRealized()) {
        std::fprintf(stderr, "bench_frames: no window (is DISPLAY set?)\n");
        return 1;
    }
    osg::Stats& cameraStats = *viewer.getCamera()->getStats();
    cameraStats.collectStats("rendering", true);
    cameraStats.collectStats("gpu", true);
    // The first frames compile the buffers and textures.
    for (int i = 0; i < 20; ++i) viewer.frame();
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        const osg::Timer_t start = osg::Timer::instance()->tick();
        viewer.frame();
        ms.push_back(osg::Timer::instance()->delta_m(start, osg::Timer::instance()->tick()));
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms) sum += m;
    std::printf("%s: %d frames, %.2f ms a frame (median %.2f); viewer stats: cull %.2f ms, draw %.2f ms, GPU %.2f ms\n",
                argv[1], frames, sum / frames, ms[ms.size() / 2], averagedMs(cameraStats, "Cull traversal time taken"),
                averagedMs(cameraStats, "Draw traversal time taken"), averagedMs(cameraStats, "GPU draw time taken"));
    return 0;
}
