// Modifiers on a mesh's construction history, applied to the polygon data their input
// gives (a creator's, or a modifier's before them).
//
// From the node references: transformGeometry's .txf (transform) matrix, with
// .itf (invertTransform) to apply its inverse; polyNormal's .nm (normalMode), 0 reverse,
// 1 reverse and propagate, 2 conform, ...; polySoftEdge's .a (angle, default 30
// degrees, in the working angular unit); polyColorPerVertex's colours. All poly
// modifiers take .ics (inputComponents), the components they act on.
#include "maya_ascii/modifiers.h"
#include "common/printable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;

std::string named(const MaNode& node) { return node.type + " \"" + printable(node.name) + "\""; }

Vec3 unit(const Vec3& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0) || !std::isfinite(length)) return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The faces .ics names ("f[3]", "f[2:7]", "f[*]"); all of them when it names none.
// Components of other kinds (edges, vertices) name no face.
std::vector<bool> facesNamed(const MaDocument& doc, const MaNode& node, std::size_t faces, bool& partial) {
    const MaSetting* setting = maLastSetting(node, {"ics", "inputComponents"});
    partial = false;
    if (!setting) return std::vector<bool>(faces, true);
    std::vector<bool> named(faces, false);
    for (const MaValue& value : setting->values) {
        const std::string& text = value.text;
        if (text.rfind("f[", 0) != 0) {
            if (text.find('[') != std::string::npos) partial = true;
            continue;
        }
        if (text == "f[*]") return std::vector<bool>(faces, true);
        long first = 0, last = 0;
        char close = 0;
        const int read = std::sscanf(text.c_str(), "f[%ld:%ld%c", &first, &last, &close);
        if (read < 3 && std::sscanf(text.c_str(), "f[%ld%c", &first, &close) == 2) last = first;
        else if (read < 3) maFail(doc, setting->line, node.type + " component " + printable(text) + " is not a face range");
        if (first < 0 || last < first || static_cast<std::size_t>(last) >= faces)
            maFail(doc, setting->line, node.type + " component " + printable(text) + " names faces beyond the " +
                                           std::to_string(faces) + " the mesh has");
        for (long f = first; f <= last; ++f) named[static_cast<std::size_t>(f)] = true;
    }
    for (const bool on : named) partial = partial || !on;
    return named;
}

// Each named face's corners in the other direction from its first, its normals turned.
void reverseFaces(standin::MeshData& data, const std::vector<bool>& which) {
    std::size_t corner = 0;
    for (std::size_t f = 0; f < data.faceCounts.size(); ++f) {
        const std::size_t count = static_cast<std::size_t>(data.faceCounts[f]);
        if (which[f]) {
            const auto reverse = [&](auto& values) {
                if (values.size() >= corner + count)
                    std::reverse(values.begin() + static_cast<long>(corner) + 1,
                                 values.begin() + static_cast<long>(corner + count));
            };
            reverse(data.faceConnects);
            reverse(data.normals);
            reverse(data.uvs);
            for (standin::MeshData::UVSet& set : data.moreUVSets) reverse(set.uvs);
            for (standin::MeshData::ColorSet& set : data.colorSets) {
                reverse(set.colors);
                reverse(set.assigned);
            }
            for (std::size_t k = corner; k < corner + count && k < data.normals.size(); ++k)
                data.normals[k] = {-data.normals[k][0], -data.normals[k][1], -data.normals[k][2]};
        }
        corner += count;
    }
}

double det3x3(const MMatrix& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// Each point and normal through the row-vector matrix (translation in the working
// unit); a mirroring matrix turns the faces' winding too, so that they keep facing the
// way their normals do.
void transformGeometry(const MaDocument& doc, const MaNode& node, const MaUnits& units, MaMesh& mesh) {
    const MaSetting* setting = maLastSetting(node, {"txf", "transform"});
    if (!setting) return;
    if (setting->values.size() != 16)
        maFail(doc, setting->line, named(node) + " transform has " + std::to_string(setting->values.size()) +
                                       " values, not the 16 of a matrix");
    MMatrix m;
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            m(r, c) = maNumber(doc, *setting, r * 4 + c) * (r == 3 && c < 3 ? units.length : 1);
    const double det = det3x3(m);
    if (!std::isfinite(det) || det == 0) maFail(doc, setting->line, named(node) + " transform is singular");
    const MMatrix inverse = m.inverse();
    const MaSetting* invert = maLastSetting(node, {"itf", "invertTransform"});
    const bool inverted = invert && maInteger(doc, *invert, 0) != 0;
    const MMatrix& forward = inverted ? inverse : m;
    const MMatrix& back = inverted ? m : inverse;
    standin::MeshData& data = mesh.data;
    for (auto& p : data.points) {
        const Vec3 q = p;
        for (unsigned c = 0; c < 3; ++c)
            p[c] = q[0] * forward(0, c) + q[1] * forward(1, c) + q[2] * forward(2, c) + forward(3, c);
    }
    // Normals go through the inverse transpose: for row vectors, n * (M^-1)^T.
    for (auto& n : data.normals) {
        const Vec3 q = n;
        Vec3 out{};
        for (unsigned c = 0; c < 3; ++c) out[c] = back(c, 0) * q[0] + back(c, 1) * q[1] + back(c, 2) * q[2];
        n = unit(out);
    }
    if (det < 0) {
        for (auto& n : data.normals) n = {-n[0], -n[1], -n[2]};  // turned back with the winding
        reverseFaces(data, std::vector<bool>(data.faceCounts.size(), true));
    }
}

void polyNormal(const MaDocument& doc, const MaNode& node, MaMesh& mesh) {
    long mode = 0;
    if (const MaSetting* setting = maLastSetting(node, {"nm", "normalMode"})) mode = maInteger(doc, *setting, 0);
    if (mode != 0 && mode != 1) {
        mesh.notes.push_back(named(node) + " normal mode " + std::to_string(mode) +
                             " is not applied: only reversal (0, 1) is read");
        return;
    }
    bool partial = false;
    reverseFaces(mesh.data, facesNamed(doc, node, mesh.data.faceCounts.size(), partial));
}

// Newell's normal of each face, made unit.
std::vector<Vec3> faceNormals(const standin::MeshData& data) {
    std::vector<Vec3> out;
    out.reserve(data.faceCounts.size());
    std::size_t corner = 0;
    for (const int count : data.faceCounts) {
        Vec3 n{0, 0, 0};
        for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
            const Vec3& p = data.points[static_cast<std::size_t>(data.faceConnects[corner + k])];
            const Vec3& q =
                data.points[static_cast<std::size_t>(data.faceConnects[corner + (k + 1) % static_cast<std::size_t>(count)])];
            n[0] += (p[1] - q[1]) * (p[2] + q[2]);
            n[1] += (p[2] - q[2]) * (p[0] + q[0]);
            n[2] += (p[0] - q[0]) * (p[1] + q[1]);
        }
        out.push_back(unit(n));
        corner += static_cast<std::size_t>(count);
    }
    return out;
}

// Edges whose faces meet at no more than .a soften: each corner's normal is the mean of
// the normals of the faces about its point that lie within the angle of its own face.
// This judges faces by their angle to the corner's face rather than walking the ring
// of edges about the point, which agrees wherever the faces about a point turn evenly.
void polySoftEdge(const MaDocument& doc, const MaNode& node, const MaUnits& units, MaMesh& mesh) {
    double angle = 30 * 3.14159265358979323846 / 180;
    if (const MaSetting* setting = maLastSetting(node, {"a", "angle"})) angle = maNumber(doc, *setting, 0) * units.angle;
    if (!std::isfinite(angle)) maFail(doc, node.line, named(node) + " angle is not a number");
    bool partial = false;
    const MaSetting* components = maLastSetting(node, {"ics", "inputComponents"});
    if (components) {
        for (const MaValue& value : components->values)
            if (value.text.find('[') != std::string::npos && value.text != "e[*]") partial = true;
    }
    if (partial) mesh.notes.push_back(named(node) + " is applied to every edge, not only the ones it names");
    standin::MeshData& data = mesh.data;
    const std::vector<Vec3> faces = faceNormals(data);
    std::vector<std::vector<std::size_t>> facesAt(data.points.size());
    std::vector<std::size_t> faceOf(data.faceConnects.size());
    std::size_t corner = 0;
    for (std::size_t f = 0; f < data.faceCounts.size(); ++f)
        for (int k = 0; k < data.faceCounts[f]; ++k, ++corner) {
            faceOf[corner] = f;
            std::vector<std::size_t>& at = facesAt[static_cast<std::size_t>(data.faceConnects[corner])];
            if (at.empty() || at.back() != f) at.push_back(f);
        }
    const double least = std::cos(std::min(std::max(angle, 0.0), 3.14159265358979323846));
    data.normals.assign(data.faceConnects.size(), {0, 0, 0});
    for (std::size_t c = 0; c < data.faceConnects.size(); ++c) {
        const Vec3& own = faces[faceOf[c]];
        Vec3 sum{0, 0, 0};
        for (const std::size_t g : facesAt[static_cast<std::size_t>(data.faceConnects[c])]) {
            const Vec3& n = faces[g];
            if (g != faceOf[c] && own[0] * n[0] + own[1] * n[1] + own[2] * n[2] < least - 1e-12) continue;
            for (std::size_t i = 0; i < 3; ++i) sum[i] += n[i];
        }
        const Vec3 mean = unit(sum);
        data.normals[c] = mean == Vec3{0, 0, 0} ? own : mean;
    }
}

}  // namespace

const char* mayaModifierInput(const std::string& type) {
    if (type == "groupParts" || type == "transformGeometry") return "inputGeometry";
    if (type == "polyColorPerVertex" || type == "polySoftEdge" || type == "polyNormal") return "inputPolymesh";
    return nullptr;
}

void applyMayaModifier(const MaDocument& doc, const MaNode& modifier, const MaUnits& units, MaMesh& mesh) {
    if (modifier.type == "transformGeometry") transformGeometry(doc, modifier, units, mesh);
    else if (modifier.type == "polyNormal") polyNormal(doc, modifier, mesh);
    else if (modifier.type == "polySoftEdge") polySoftEdge(doc, modifier, units, mesh);
    else if (modifier.type == "polyColorPerVertex")
        mesh.notes.push_back(named(modifier) + ": vertex colours are not read; the geometry passes on as it is");
}
