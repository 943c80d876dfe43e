#pragma once
// The scene's time and its animation curves: what a Maya ASCII file says of the
// playback range, the time unit and the current time, and the curves of time
// (animCurveTL, TA, TU, TT) evaluated as the application evaluates them.
#include "maya_ascii/records.h"
#include "maya_ascii/transform.h"

#include <maya/MObject.h>
#include <maya/MTime.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// What the file sets of the scene's time; what it leaves out stays unset. Ranges and
// the current time count in `unit`.
struct MaSceneTime {
    MTime::Unit unit = MTime::kFilm;  // currentUnit -t
    bool hasPlayback = false;         // playbackOptions -min -max in the sceneConfigurationScript node
    double playbackStart = 0, playbackEnd = 0;
    bool hasAnimationRange = false;   // playbackOptions -ast -aet
    double animationStart = 0, animationEnd = 0;
    bool hasCurrent = false;          // :time1.outTime
    double current = 0;
    std::vector<std::string> notes;   // what was read over
};
MaSceneTime maSceneTime(const MaDocument& doc);

// The curve node types whose input is time.
bool maIsTimeCurve(const std::string& type);

// A key: its time in seconds, its value in the host's internal units (centimetres,
// radians), and its tangents as (x in seconds, y in value units), worked out from the
// tangent types where the file stores none.
struct MaKey {
    double time = 0, value = 0;
    int inType = 0, outType = 0;  // the curve node's tangent type numbers (1 fixed, 2 linear, 3 flat, ...)
    double inX = 1, inY = 0, outX = 1, outY = 0;
};

struct MaCurve {
    std::vector<MaKey> keys;  // ascending in time; none for a curve without keys
    bool weighted = false;    // .wgt: the tangents' lengths shape the curve too
    int preInfinity = 0, postInfinity = 0;  // 0 constant, 1 linear, 3 cycle, 4 cycle with offset, 5 oscillate
};

// Reads a time curve node: key times in the scene's unit (secondsPerUnit seconds
// each), values in the file's working units for lengths and angles; keys at the time
// of a later one, or not finite, are left out with a note. MayaAsciiError for values
// that are no numbers.
MaCurve maReadCurve(const MaDocument& doc, const MaNode& curve, const MaUnits& units, double secondsPerUnit,
                    std::vector<std::string>& notes);

// The curve's value at a time in seconds (0 for a curve without keys); exactly a key's
// value at its time.
double maEvaluate(const MaCurve& curve, double seconds);

// The file's time curves that drive transforms (directly or through unitConversion
// nodes) by the transform channel they drive; the notes say what else was read over.
class MaAnimation {
public:
    MaAnimation(const MaDocument& doc, const MaUnits& units);
    // Sets the host scene's time unit, playback and animation ranges and current time
    // from the file: the playback range from its playbackOptions, else from the first
    // to the last key of the curves read, else the host's own; the current time from
    // :time1, else the playback range's start.
    void setSceneTime();
    // Makes the transform made for node `index` of the file follow its curves, if any
    // drive it; at the current time it stands where the curves put it.
    void animate(std::size_t index, const MObject& transform) const;
    // The weight `index` of the blend shape that is node `node` of the file as a
    // function of time in seconds; null when no curve drives it.
    std::function<double(double)> blendWeight(std::size_t node, long index) const;
    const std::vector<std::string>& notes() const { return notes_; }

private:
    struct Driven {
        MaChannel channel;
        std::shared_ptr<const MaCurve> curve;
        double factor;  // of the unitConversion nodes on the way
    };
    const MaDocument& doc_;
    MaUnits units_;
    MaSceneTime time_;
    std::unordered_map<std::size_t, std::vector<Driven>> driven_;  // by transform node
    std::unordered_map<std::size_t, std::map<long, Driven>> weights_;  // by blend shape node and weight index
    std::vector<std::string> notes_;
};
