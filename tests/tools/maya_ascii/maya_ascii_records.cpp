/*
 * Builds Maya ASCII records directly in memory, with node() filling attributes through setting(),
 * and generate() runs the mesh generator on them in the document's units.
 */
#include "maya_ascii_records.h"

#include "maya_ascii/transform.h"

#include <optional>
#include <sstream>
#include <stdexcept>

MaSetting setting(const std::string& words, int line) {
    MaSetting out;
    out.line = line;
    std::istringstream in(words);
    // Splitting is at whitespace: "0.5 1 2" gives three values, an empty string none.
    for (std::string word; in >> word;) out.values.push_back(MaValue{word, false});
    return out;
}

MaNode node(const std::string& type, const Settings& settings, const std::string& name, const std::string& parent) {
    MaNode out;
    out.type = type;
    out.name = name;
    out.parent = parent;
    out.line = 1;
    int line = 2;
    for (const auto& [attr, words] : settings) out.attributes[attr].push_back(setting(words, line++));
    return out;
}

MaDocument document(const std::string& linear, const std::string& angular) {
    MaDocument doc;
    doc.path = "scene.ma";
    doc.linearUnit = linear;
    doc.angularUnit = angular;
    doc.linearUnitLine = doc.angularUnitLine = 4;
    return doc;
}

MaMesh generate(const MaDocument& doc, const MaNode& creator) {
    std::optional<MaMesh> mesh = generateMayaMesh(doc, creator, maUnits(doc));
    // Throwing here keeps the dereference below from reading an empty optional.
    if (!mesh) throw std::runtime_error("no mesh for " + creator.type);
    return *mesh;
}
