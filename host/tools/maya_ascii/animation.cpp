// The scene's time and its curves of time.
//
// A curve is its keys and each key's in- and out-tangent, a direction (x, y) in
// seconds and value units, as the MFnAnimCurve reference describes them. A span
// between two keys is a straight line where the first key's out-tangent and the
// second's in-tangent are both linear; held at the first key's value for a step
// out-tangent, at the second's for step-next; otherwise a cubic: for a curve without
// weights the Hermite cubic of the two tangents' slopes, for a weighted curve the
// Bezier cubic whose inner control points lie a third of each tangent out from its
// key. Before the first key and after the last the infinity types rule: constant,
// linear (along the end key's tangent), cycle, cycle with offset (each cycle shifted
// by the last key's value less the first's) and oscillate (back and forth).
//
// The file stores a tangent's direction only for fixed tangents (kix, kiy, kox, koy:
// x in seconds, y in the host's internal units, as the plain numbers those attributes
// hold). Every other type's tangent is worked out from the neighbouring keys; where
// the reference leaves the rule open, these are the rules chosen here (slopes in
// value per second; p and n the keys before and after, where there are):
// - linear: towards the neighbour on its side; at the curve's end, the other side's;
// - flat, step and step-next: level;
// - spline (and slow, fast, the curve-wide types 0 and 4, and any unknown number):
//   the slope from p to n; at the curve's ends, towards the one neighbour;
// - clamped: as spline, but level where the key's value equals p's or n's;
// - auto and plateau: level at the curve's ends, at a peak or a dip and beside a key
//   of the same value (where p to key and key to n do not climb alike); otherwise
//   the slope from p to n, but at most three times as steep as either side's, so that
//   the cubic does not overshoot the neighbours' values.
// A worked-out tangent's x is the span on its side, so that on a weighted curve its
// control point lies a third of the way along. Every rule gives a curve that passes
// through each key exactly: a key's time gives its value.
#include "maya_ascii/animation.h"
#include "common/printable.h"

#include <maya/MAnimControl.h>
#include <maya/MObject.h>
#include <maya/MTime.h>
#include <standin/Scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

namespace {

enum TangentType {
    kGlobal = 0,  // the curve's own type (tan) holds
    kFixed = 1,
    kLinear = 2,
    kFlat = 3,
    kStep = 5,
    kSpline = 9,
    kClamped = 10,
    kPlateau = 16,
    kStepNext = 17,
    kAuto = 18,
};
// The curve node's default tangent type (tan), as its reference gives it.
constexpr int kCurveDefaultType = 4;

enum Infinity { kConstant = 0, kLinearInfinity = 1, kCycle = 3, kCycleWithOffset = 4, kOscillate = 5 };

// The settings of an attribute under either of its names, in the file's line order,
// so that a later setting overrides an earlier one whatever its spelling.
std::vector<const MaSetting*> settingsOf(const MaNode& node, const char* name, const char* longName) {
    std::vector<const MaSetting*> out;
    for (const char* n : {name, longName}) {
        const auto found = node.attributes.find(n);
        if (found == node.attributes.end()) continue;
        for (const MaSetting& s : found->second) out.push_back(&s);
    }
    std::stable_sort(out.begin(), out.end(), [](const MaSetting* a, const MaSetting* b) { return a->line < b->line; });
    return out;
}

// Calls f(index, setting, first value) for each element an indexed setting sets,
// perElement values each; a setting that holds fewer values sets fewer elements.
template <class F>
void forEachElement(const MaNode& node, const char* name, const char* longName, std::size_t perElement, F&& f) {
    for (const MaSetting* s : settingsOf(node, name, longName)) {
        const long first = s->first < 0 ? 0 : s->first;
        const std::size_t count = s->values.size() / perElement;
        for (std::size_t e = 0; e < count; ++e) {
            const long index = first + static_cast<long>(e);
            if (s->last >= 0 && index > s->last) break;
            f(index, *s, e * perElement);
        }
    }
}

struct Stored {
    double time = 0, value = 0;
    int inType = kGlobal, outType = kGlobal;
    bool hasIn[2] = {false, false}, hasOut[2] = {false, false};
    double in[2] = {0, 0}, out[2] = {0, 0};
};

// The slope of a worked-out tangent of key i (value per second).
double slopeOf(int type, bool in, const std::vector<MaKey>& k, std::size_t i) {
    const bool hasPrev = i > 0, hasNext = i + 1 < k.size();
    const double prev = hasPrev ? (k[i].value - k[i - 1].value) / (k[i].time - k[i - 1].time) : 0;
    const double next = hasNext ? (k[i + 1].value - k[i].value) / (k[i + 1].time - k[i].time) : 0;
    const double towardsNeighbour = in ? (hasPrev ? prev : next) : (hasNext ? next : prev);
    const double across = hasPrev && hasNext ? (k[i + 1].value - k[i - 1].value) / (k[i + 1].time - k[i - 1].time)
                                             : towardsNeighbour;
    switch (type) {
    case kLinear: return towardsNeighbour;
    case kFlat:
    case kStep:
    case kStepNext: return 0;
    case kClamped:
        if ((hasPrev && k[i].value == k[i - 1].value) || (hasNext && k[i].value == k[i + 1].value)) return 0;
        return across;
    case kAuto:
    case kPlateau: {
        if (!hasPrev || !hasNext || !((prev > 0 && next > 0) || (prev < 0 && next < 0))) return 0;
        const double limit = 3 * std::min(std::fabs(prev), std::fabs(next));
        return std::fabs(across) > limit ? std::copysign(limit, across) : across;
    }
    default: return across;
    }
}

// Each key's tangents: as stored for fixed ones, else worked out (a fixed tangent the
// file gives no direction for as spline).
void fillTangents(std::vector<MaKey>& k, const std::vector<Stored>& stored) {
    for (std::size_t i = 0; i < k.size(); ++i) {
        const bool hasPrev = i > 0, hasNext = i + 1 < k.size();
        const double before = hasPrev ? k[i].time - k[i - 1].time : hasNext ? k[i + 1].time - k[i].time : 1;
        const double after = hasNext ? k[i + 1].time - k[i].time : before;
        const Stored& s = stored[i];
        if (k[i].inType == kFixed && s.hasIn[0] && s.hasIn[1]) {
            k[i].inX = s.in[0];
            k[i].inY = s.in[1];
        } else {
            k[i].inX = before;
            k[i].inY = slopeOf(k[i].inType == kFixed ? kSpline : k[i].inType, true, k, i) * before;
        }
        if (k[i].outType == kFixed && s.hasOut[0] && s.hasOut[1]) {
            k[i].outX = s.out[0];
            k[i].outY = s.out[1];
        } else {
            k[i].outX = after;
            k[i].outY = slopeOf(k[i].outType == kFixed ? kSpline : k[i].outType, false, k, i) * after;
        }
    }
}

double slope(double x, double y) { return x != 0 ? y / x : 0; }

double hermite(const MaKey& a, const MaKey& b, double t) {
    const double dt = b.time - a.time, s = (t - a.time) / dt, s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dt * slope(a.outX, a.outY) +
           (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * dt * slope(b.inX, b.inY);
}

double cubic(double p0, double p1, double p2, double p3, double s) {
    const double r = 1 - s;
    return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
}

// A control point a third of the tangent (x, y) out from the key, towards the span's
// other end, kept within the span's time so that the curve stays a function of time.
void control(double x, double y, double span, double& dx, double& dy) {
    dx = x / 3;
    dy = y / 3;
    if (dx > span) {
        dy *= span / dx;
        dx = span;
    } else if (dx < 0) {
        dx = 0;
    }
}

double bezier(const MaKey& a, const MaKey& b, double t) {
    const double span = b.time - a.time;
    double ax, ay, bx, by;
    control(a.outX, a.outY, span, ax, ay);
    control(b.inX, b.inY, span, bx, by);
    const double x0 = a.time, x1 = a.time + ax, x2 = b.time - bx, x3 = b.time;
    // The curve's time rises with its parameter: Newton's steps, kept within the
    // bracket by halving it where one would leave.
    double lo = 0, hi = 1, s = (t - x0) / span;
    for (int step = 0; step < 64; ++step) {
        const double x = cubic(x0, x1, x2, x3, s) - t;
        if (std::fabs(x) <= 1e-13 * span) break;
        (x < 0 ? lo : hi) = s;
        const double r = 1 - s;
        const double dxds = 3 * (r * r * (x1 - x0) + 2 * r * s * (x2 - x1) + s * s * (x3 - x2));
        const double next = dxds > 0 ? s - x / dxds : -1;
        s = next > lo && next < hi ? next : (lo + hi) / 2;
    }
    return cubic(a.value, a.value + ay, b.value - by, b.value, s);
}

double inside(const MaCurve& c, double t) {
    const std::vector<MaKey>& k = c.keys;
    const auto next = std::upper_bound(k.begin(), k.end(), t, [](double time, const MaKey& key) { return time < key.time; });
    if (next == k.begin()) return k.front().value;
    const MaKey& a = *(next - 1);
    if (a.time == t || next == k.end()) return a.value;
    const MaKey& b = *next;
    if (a.outType == kStep) return a.value;
    if (a.outType == kStepNext) return b.value;
    if (a.outType == kLinear && b.inType == kLinear) return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
    return c.weighted ? bezier(a, b, t) : hermite(a, b, t);
}

double outside(const MaCurve& c, double t) {
    const MaKey& first = c.keys.front();
    const MaKey& last = c.keys.back();
    const bool before = t < first.time;
    const int type = before ? c.preInfinity : c.postInfinity;
    if (type == kLinearInfinity)
        return before ? first.value - (first.time - t) * slope(first.inX, first.inY)
                      : last.value + (t - last.time) * slope(last.outX, last.outY);
    const double range = last.time - first.time;
    if ((type != kCycle && type != kCycleWithOffset && type != kOscillate) || range <= 0)
        return before ? first.value : last.value;
    // Whole ranges away from the keys, and where within a range the time falls.
    const double away = before ? first.time - t : t - first.time;
    const double cycles = std::floor(away / range);
    const double within = away - cycles * range;
    const double offset = last.value - first.value;
    if (before) {
        const double passed = cycles + 1;  // ranges started before the first key
        if (type == kOscillate) return inside(c, std::fmod(passed, 2) != 0 ? first.time + within : last.time - within);
        return inside(c, last.time - within) - (type == kCycleWithOffset ? passed * offset : 0);
    }
    if (type == kOscillate) return inside(c, std::fmod(cycles, 2) != 0 ? last.time - within : first.time + within);
    return inside(c, first.time + within) + (type == kCycleWithOffset ? cycles * offset : 0);
}

// currentUnit -t: the named units and the "Nfps" ones, as its reference lists them.
struct NamedTimeUnit {
    const char* name;
    MTime::Unit unit;
};
const NamedTimeUnit kTimeUnits[] = {
    {"hour", MTime::kHours},         {"min", MTime::kMinutes},          {"sec", MTime::kSeconds},
    {"millisec", MTime::kMilliseconds}, {"game", MTime::kGames},        {"film", MTime::kFilm},
    {"pal", MTime::kPALFrame},       {"ntsc", MTime::kNTSCFrame},       {"show", MTime::kShowScan},
    {"palf", MTime::kPALField},      {"ntscf", MTime::kNTSCField},      {"15fps", MTime::kGames},
    {"24fps", MTime::kFilm},         {"25fps", MTime::kPALFrame},       {"30fps", MTime::kNTSCFrame},
    {"48fps", MTime::kShowScan},     {"50fps", MTime::kPALField},       {"60fps", MTime::kNTSCField},
    {"2fps", MTime::k2FPS},          {"3fps", MTime::k3FPS},            {"4fps", MTime::k4FPS},
    {"5fps", MTime::k5FPS},          {"6fps", MTime::k6FPS},            {"8fps", MTime::k8FPS},
    {"10fps", MTime::k10FPS},        {"12fps", MTime::k12FPS},          {"16fps", MTime::k16FPS},
    {"20fps", MTime::k20FPS},        {"40fps", MTime::k40FPS},          {"75fps", MTime::k75FPS},
    {"80fps", MTime::k80FPS},        {"100fps", MTime::k100FPS},        {"120fps", MTime::k120FPS},
    {"125fps", MTime::k125FPS},      {"150fps", MTime::k150FPS},        {"200fps", MTime::k200FPS},
    {"240fps", MTime::k240FPS},      {"250fps", MTime::k250FPS},        {"300fps", MTime::k300FPS},
    {"375fps", MTime::k375FPS},      {"400fps", MTime::k400FPS},        {"500fps", MTime::k500FPS},
    {"600fps", MTime::k600FPS},      {"750fps", MTime::k750FPS},        {"1200fps", MTime::k1200FPS},
    {"1500fps", MTime::k1500FPS},    {"2000fps", MTime::k2000FPS},      {"3000fps", MTime::k3000FPS},
    {"6000fps", MTime::k6000FPS},    {"23.976fps", MTime::k23_976FPS},  {"29.97fps", MTime::k29_97FPS},
    {"29.97df", MTime::k29_97DF},    {"47.952fps", MTime::k47_952FPS},  {"59.94fps", MTime::k59_94FPS},
    {"44100fps", MTime::k44100FPS},  {"48000fps", MTime::k48000FPS},    {"90fps", MTime::k90FPS},
};

// A number written alone ("12", "-3.5"); false for anything else ("1sec", "1e999").
bool plainNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// The flags of the playbackOptions commands in a script: -min/-minTime, -max/-maxTime,
// -ast/-animationStartTime, -aet/-animationEndTime.
void readPlaybackOptions(const std::string& script, MaSceneTime& time) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : script + " ") {
        if (c == ';' || std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
            if (c == ';') words.emplace_back(";");
        } else {
            word += c;
        }
    }
    bool in = false;
    double min = 0, max = 0, start = 0, end = 0;
    bool hasMin = false, hasMax = false, hasStart = false, hasEnd = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == ";") in = false;
        if (words[i] == "playbackOptions") in = true;
        if (!in || i + 1 >= words.size()) continue;
        const std::string& flag = words[i];
        double* target = nullptr;
        bool* has = nullptr;
        if (flag == "-min" || flag == "-minTime") target = &min, has = &hasMin;
        if (flag == "-max" || flag == "-maxTime") target = &max, has = &hasMax;
        if (flag == "-ast" || flag == "-animationStartTime") target = &start, has = &hasStart;
        if (flag == "-aet" || flag == "-animationEndTime") target = &end, has = &hasEnd;
        if (!target) continue;
        if (plainNumber(words[i + 1], *target))
            *has = true;
        else
            time.notes.push_back("read over: playbackOptions " + printable(flag) + " " + printable(words[i + 1]) +
                                 " (not a number of frames)");
        ++i;
    }
    if (hasMin && hasMax) {
        time.hasPlayback = true;
        time.playbackStart = min;
        time.playbackEnd = max;
    }
    if (hasStart && hasEnd) {
        time.hasAnimationRange = true;
        time.animationStart = start;
        time.animationEnd = end;
    }
}

// A name without the root namespace's ':', read in place: every node is asked.
std::string_view withoutRoot(const std::string& name) {
    std::string_view view(name);
    if (!view.empty() && view.front() == ':') view.remove_prefix(1);
    return view;
}

}  // namespace

bool maIsTimeCurve(const std::string& type) {
    return type == "animCurveTL" || type == "animCurveTA" || type == "animCurveTU" || type == "animCurveTT";
}

MaSceneTime maSceneTime(const MaDocument& doc) {
    MaSceneTime time;
    bool known = false;
    for (const NamedTimeUnit& u : kTimeUnits)
        if (doc.timeUnit == u.name) {
            time.unit = u.unit;
            known = true;
        }
    if (!known)
        time.notes.push_back("read over: currentUnit -t " + printable(doc.timeUnit) +
                             " (no time unit the host has); the scene counts in film frames (24 a second)");
    for (const MaNode& node : doc.nodes) {
        const std::string_view name = withoutRoot(node.name);
        if (name == "sceneConfigurationScript" && node.type == "script") {
            if (const MaSetting* before = maLastSetting(node, {"b", "before"}))
                readPlaybackOptions(before->values.front().text, time);
        } else if (name == "time1") {
            MaFound found;
            maConsider(node, "o", 0, found);
            maConsider(node, "outTime", 0, found);
            if (found.setting) {
                time.current = maNumber(doc, *found.setting, found.index);
                time.hasCurrent = true;
            }
        }
    }
    return time;
}

MaCurve maReadCurve(const MaDocument& doc, const MaNode& node, const MaUnits& units, double secondsPerUnit,
                    std::vector<std::string>& notes) {
    double valueUnit = 1;
    if (node.type == "animCurveTL") valueUnit = units.length;
    if (node.type == "animCurveTA") valueUnit = units.angle;
    if (node.type == "animCurveTT") valueUnit = secondsPerUnit;

    std::map<long, Stored> stored;  // by key index; the file's indices are never a size
    forEachElement(node, "ktv", "keyTimeValue", 2, [&](long index, const MaSetting& s, std::size_t v) {
        Stored& key = stored[index];
        key.time = maNumber(doc, s, v) * secondsPerUnit;
        key.value = maNumber(doc, s, v + 1) * valueUnit;
    });
    const auto integer = [&](const MaSetting& s, std::size_t v) { return static_cast<int>(maInteger(doc, s, v)); };
    const auto number = [&](const MaSetting& s, std::size_t v) { return maNumber(doc, s, v); };
    const auto keyAt = [&](long index) -> Stored* {
        const auto found = stored.find(index);
        return found == stored.end() ? nullptr : &found->second;
    };
    forEachElement(node, "kit", "keyTanInType", 1, [&](long i, const MaSetting& s, std::size_t v) {
        if (Stored* k = keyAt(i)) k->inType = integer(s, v);
    });
    forEachElement(node, "kot", "keyTanOutType", 1, [&](long i, const MaSetting& s, std::size_t v) {
        if (Stored* k = keyAt(i)) k->outType = integer(s, v);
    });
    const struct {
        const char *name, *longName;
        bool in;
        int axis;
    } kTangents[] = {{"kix", "keyTanInX", true, 0},
                     {"kiy", "keyTanInY", true, 1},
                     {"kox", "keyTanOutX", false, 0},
                     {"koy", "keyTanOutY", false, 1}};
    for (const auto& tangent : kTangents)
        forEachElement(node, tangent.name, tangent.longName, 1, [&](long i, const MaSetting& s, std::size_t v) {
            Stored* k = keyAt(i);
            if (!k) return;
            (tangent.in ? k->hasIn : k->hasOut)[tangent.axis] = true;
            (tangent.in ? k->in : k->out)[tangent.axis] = number(s, v);
        });

    MaCurve curve;
    const MaSetting* tan = maLastSetting(node, {"tan", "tangentType"});
    const int curveType = tan ? integer(*tan, 0) : kCurveDefaultType;
    if (const MaSetting* weighted = maLastSetting(node, {"wgt", "weightedTangents"}))
        curve.weighted = maInteger(doc, *weighted, 0) != 0;
    if (const MaSetting* pre = maLastSetting(node, {"pre", "preInfinity"})) curve.preInfinity = integer(*pre, 0);
    if (const MaSetting* post = maLastSetting(node, {"pst", "postInfinity"})) curve.postInfinity = integer(*post, 0);

    // In time order; of keys at one time, the one of the highest index.
    std::vector<std::pair<MaKey, Stored>> keys;
    for (const auto& [index, s] : stored) {
        MaKey key;
        key.time = s.time;
        key.value = s.value;
        key.inType = s.inType == kGlobal ? curveType : s.inType;
        key.outType = s.outType == kGlobal ? curveType : s.outType;
        keys.emplace_back(key, s);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.time < b.first.time; });
    std::vector<Stored> kept;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!std::isfinite(keys[i].first.time) || !std::isfinite(keys[i].first.value)) continue;
        if (!curve.keys.empty() && curve.keys.back().time == keys[i].first.time) {
            curve.keys.back() = keys[i].first;
            kept.back() = keys[i].second;
            continue;
        }
        curve.keys.push_back(keys[i].first);
        kept.push_back(keys[i].second);
    }
    if (curve.keys.size() < stored.size())
        notes.push_back("read over: keys of animation curves at a time another key has, or not finite");
    fillTangents(curve.keys, kept);
    return curve;
}

double maEvaluate(const MaCurve& curve, double seconds) {
    if (curve.keys.empty()) return 0;
    if (seconds < curve.keys.front().time || seconds > curve.keys.back().time) return outside(curve, seconds);
    return inside(curve, seconds);
}

namespace {

std::string lastPart(const std::string& attribute) {
    const std::size_t dot = attribute.rfind('.');
    return dot == std::string::npos ? attribute : attribute.substr(dot + 1);
}

bool isCurve(const MaNode& node) { return node.type.compare(0, 9, "animCurve") == 0; }

// The index of a blend shape's weight: "w[2]" or "weight[2]" gives 2; -1 for any other
// attribute.
long blendWeightIndex(const std::string& attribute) {
    const std::size_t open = attribute.find('[');
    if (open == std::string::npos || attribute.back() != ']') return -1;
    const std::string name = attribute.substr(0, open), index = attribute.substr(open + 1, attribute.size() - open - 2);
    if ((name != "w" && name != "weight") || index.empty() || index.size() > 9 ||
        index.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stol(index);
}

std::string shortNumber(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

MaAnimation::MaAnimation(const MaDocument& doc, const MaUnits& units)
    : doc_(doc), units_(units), time_(maSceneTime(doc)), notes_(time_.notes) {
    if (std::none_of(doc.nodes.begin(), doc.nodes.end(), isCurve)) return;
    const double secondsPerUnit = MTime(1.0, time_.unit).as(MTime::kSeconds);
    const auto nodeAt = [&](long index) -> const MaNode* {
        return index < 0 ? nullptr : &doc.nodes[static_cast<std::size_t>(index)];
    };
    // What feeds each unitConversion node's input.
    std::unordered_map<long, long> conversionInput;
    for (const MaConnection& c : doc.connections) {
        const MaNode* dst = nodeAt(c.dstIndex);
        const std::string attr = lastPart(c.dstAttr);
        if (dst && dst->type == "unitConversion" && (attr == "i" || attr == "input")) conversionInput[c.dstIndex] = c.srcIndex;
    }
    std::unordered_map<long, std::shared_ptr<const MaCurve>> curves;  // read once, however many channels they drive
    for (const MaConnection& c : doc.connections) {
        const MaNode* dst = nodeAt(c.dstIndex);
        MaChannel channel;
        const long weight = dst && dst->type == "blendShape" ? blendWeightIndex(c.dstAttr) : -1;
        if (!dst || (weight < 0 && ((dst->type != "transform" && dst->type != "joint") ||
                                    !maTransformChannel(lastPart(c.dstAttr), channel))))
            continue;
        long source = c.srcIndex;
        double factor = 1;
        for (int step = 0; step < 16 && nodeAt(source) && nodeAt(source)->type == "unitConversion"; ++step) {
            const MaNode& conversion = *nodeAt(source);
            if (const MaSetting* cf = maLastSetting(conversion, {"cf", "conversionFactor"})) factor *= maNumber(doc, *cf, 0);
            const auto input = conversionInput.find(source);
            source = input == conversionInput.end() ? -1 : input->second;
        }
        const MaNode* curveNode = nodeAt(source);
        if (!curveNode || !maIsTimeCurve(curveNode->type)) continue;
        std::shared_ptr<const MaCurve>& curve = curves[source];
        if (!curve) curve = std::make_shared<MaCurve>(maReadCurve(doc, *curveNode, units, secondsPerUnit, notes_));
        if (curve->keys.empty()) continue;
        if (weight >= 0) {
            // A later connection replaces an earlier one here too.
            weights_[static_cast<std::size_t>(c.dstIndex)][weight] = {channel, curve, factor};
            continue;
        }
        std::vector<Driven>& channels = driven_[static_cast<std::size_t>(c.dstIndex)];
        // A later connection to a channel replaces an earlier one, as connectAttr -f does.
        const auto same = std::find_if(channels.begin(), channels.end(), [&](const Driven& d) {
            return d.channel.attribute == channel.attribute && d.channel.axis == channel.axis;
        });
        if (same != channels.end()) channels.erase(same);
        channels.push_back({channel, curve, factor});
    }
    std::size_t unused = 0;
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        if (!isCurve(doc.nodes[i])) continue;
        const auto read = curves.find(static_cast<long>(i));
        if (read == curves.end() || read->second->keys.empty()) ++unused;
    }
    if (unused > 0)
        notes_.push_back("read over: " + std::to_string(unused) + " animation curve" + (unused == 1 ? "" : "s") +
                         " of something other than a transform's translate, rotate, scale, shear, pivots or joint "
                         "orient or a blend shape's weight, or without keys");
}

void MaAnimation::setSceneTime() {
    MTime::setUIUnit(time_.unit);
    const MTime::Unit unit = time_.unit;
    bool hasRange = time_.hasPlayback;
    double start = time_.playbackStart, end = time_.playbackEnd;
    if (!hasRange && (!driven_.empty() || !weights_.empty())) {
        // The keys of every curve read, in the scene's unit.
        const double unitsPerSecond = MTime(1.0, MTime::kSeconds).as(unit);
        start = INFINITY;
        end = -INFINITY;
        const auto reach = [&](const Driven& d) {
            start = std::min(start, d.curve->keys.front().time * unitsPerSecond);
            end = std::max(end, d.curve->keys.back().time * unitsPerSecond);
        };
        for (const auto& [node, channels] : driven_)
            for (const Driven& d : channels) reach(d);
        for (const auto& [node, weights] : weights_)
            for (const auto& [index, d] : weights) reach(d);
        hasRange = true;
    }
    if (hasRange && !MAnimControl::setMinMaxTime(MTime(start, unit), MTime(end, unit)))
        notes_.push_back("read over: playbackOptions -min " + shortNumber(start) + " -max " + shortNumber(end) +
                         " (the range ends before it starts)");
    if (time_.hasAnimationRange) {
        if (!MAnimControl::setAnimationStartEndTime(MTime(time_.animationStart, unit), MTime(time_.animationEnd, unit)))
            notes_.push_back("read over: playbackOptions -ast -aet (the range ends before it starts)");
    } else {
        MAnimControl::setAnimationStartEndTime(MAnimControl::minTime(), MAnimControl::maxTime());
    }
    MAnimControl::setCurrentTime(time_.hasCurrent ? MTime(time_.current, unit) : MAnimControl::minTime());
}

std::function<double(double)> MaAnimation::blendWeight(std::size_t node, long index) const {
    const auto found = weights_.find(node);
    if (found == weights_.end()) return nullptr;
    const auto weight = found->second.find(index);
    if (weight == found->second.end()) return nullptr;
    return [d = weight->second](double seconds) { return d.factor * maEvaluate(*d.curve, seconds); };
}

void MaAnimation::animate(std::size_t index, const MObject& transform) const {
    const auto found = driven_.find(index);
    if (found == driven_.end()) return;
    const MaTransformValues still = maTransformValues(doc_, doc_.nodes[index], units_);
    standin::animateTransform(transform, [still, channels = found->second](double seconds) {
        MaTransformValues now = still;
        for (const Driven& d : channels)
            now.values[d.channel.attribute][d.channel.axis] = d.factor * maEvaluate(*d.curve, seconds);
        return maComposeMatrix(now);
    });
}
