#pragma once
// Records the Maya ASCII stage tests build themselves, as the document reader would
// give them (the tokenizer is another stage), and the vector sums they check with.
#include "maya_ascii/generators.h"
#include "maya_ascii/records.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

using Vec3 = std::array<double, 3>;
using Settings = std::vector<std::pair<std::string, std::string>>;

// A setAttr's values from a string of words.
MaSetting setting(const std::string& words, int line);
// A node with settings in file order, one setAttr per line from line 2 on.
MaNode node(const std::string& type, const Settings& settings, const std::string& name = "n",
            const std::string& parent = "");
// A document in these units, as a currentUnit on line 4 sets them.
MaDocument document(const std::string& linear = "cm", const std::string& angular = "deg");
// The mesh a creator node makes; throws when it makes none.
MaMesh generate(const MaDocument& doc, const MaNode& creator);

inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
