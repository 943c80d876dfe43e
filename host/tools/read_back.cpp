#include "read_back.h"

#include <osg/Geometry>
#include <osg/NodeVisitor>
#include <osg/Texture>
#include <osg/TriangleFunctor>
#include <osgDB/Callbacks>
#include <osgDB/Options>
#include <osgDB/ReadFile>

#include <algorithm>
#include <string>

namespace {

class NameOnlyImages : public osgDB::ReadFileCallback {
public:
    osgDB::ReaderWriter::ReadResult readImage(const std::string& fileName, const osgDB::Options*) override {
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->setFileName(fileName);
        return image.get();
    }
};

struct TriangleCounter {
    std::size_t count = 0;
    void operator()(const osg::Vec3&, const osg::Vec3&, const osg::Vec3&) { ++count; }
};

class SummaryVisitor : public osg::NodeVisitor {
public:
    SummaryVisitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}

    void apply(osg::Node& node) override {
        addTextures(node.getStateSet());
        traverse(node);
    }

    void apply(osg::Drawable& drawable) override {
        addTextures(drawable.getStateSet());
        osg::Geometry* geometry = drawable.asGeometry();
        if (!geometry) return;
        ++summary.geometries;
        const osg::Array* vertices = geometry->getVertexArray();
        const std::size_t vertexCount = vertices ? vertices->getNumElements() : 0;
        summary.vertices += vertexCount;
        checkWhole(*geometry, vertexCount);
        osg::TriangleFunctor<TriangleCounter> counter;
        geometry->accept(counter);
        summary.triangles += counter.count;
    }

    SceneFileSummary summary;

private:
    // A text reader skips what it cannot read (a "nan"), so a damaged file reads back
    // with arrays of the wrong length rather than not at all.
    void checkWhole(const osg::Geometry& geometry, std::size_t vertexCount) {
        const std::string which = "geometry " + std::to_string(summary.geometries);
        auto checkArray = [&](const osg::Array* array, const std::string& what) {
            if (!array) return;
            const std::size_t n = array->getNumElements();
            if (array->getBinding() == osg::Array::BIND_OVERALL) {
                if (n == 0) summary.defects.push_back(which + ": no " + what + " for the whole geometry");
            } else if (n != vertexCount) {
                summary.defects.push_back(which + ": " + std::to_string(n) + " " + what + " for " +
                                          std::to_string(vertexCount) + " vertices");
            }
        };
        checkArray(geometry.getNormalArray(), "normals");
        checkArray(geometry.getColorArray(), "colours");
        for (unsigned int unit = 0; unit < geometry.getNumTexCoordArrays(); ++unit)
            checkArray(geometry.getTexCoordArray(unit), "texture coordinates (unit " + std::to_string(unit) + ")");
        for (unsigned int p = 0; p < geometry.getNumPrimitiveSets(); ++p) {
            const osg::PrimitiveSet& primitives = *geometry.getPrimitiveSet(p);
            for (unsigned int i = 0; i < primitives.getNumIndices(); ++i) {
                if (primitives.index(i) >= vertexCount) {
                    summary.defects.push_back(which + ": index " + std::to_string(primitives.index(i)) + " past its " +
                                              std::to_string(vertexCount) + " vertices");
                    break;
                }
            }
        }
    }

    void addTextures(const osg::StateSet* state) {
        if (!state) return;
        for (unsigned int unit = 0; unit < state->getNumTextureAttributeLists(); ++unit) {
            const auto* texture = dynamic_cast<const osg::Texture*>(
                state->getTextureAttribute(unit, osg::StateAttribute::TEXTURE));
            if (!texture) continue;
            for (unsigned int i = 0; i < texture->getNumImages(); ++i) {
                const osg::Image* image = texture->getImage(i);
                if (!image) continue;
                auto& names = summary.textures;
                if (std::find(names.begin(), names.end(), image->getFileName()) == names.end())
                    names.push_back(image->getFileName());
            }
        }
    }
};

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text.empty() ? "none" : text;
}

bool listedIn(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

osg::ref_ptr<osg::Node> readSceneFile(const std::string& path) {
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setReadFileCallback(new NameOnlyImages);
    return osgDB::readRefNodeFile(path, options.get());
}

std::optional<SceneFileSummary> readBack(const std::string& path) {
    osg::ref_ptr<osg::Node> root = readSceneFile(path);
    if (!root) return std::nullopt;
    return summarizeScene(*root);
}

SceneFileSummary summarizeScene(const osg::Node& root) {
    SummaryVisitor visitor;
    // OpenSceneGraph's traversal is not const; the summary visitor changes nothing.
    const_cast<osg::Node&>(root).accept(visitor);
    return visitor.summary;
}

std::vector<std::string> summaryDifferences(const SceneFileSummary& written, const SceneFileSummary& readBack) {
    std::vector<std::string> differences;
    auto compare = [&](const char* what, const std::string& before, const std::string& after) {
        if (before != after) differences.push_back(std::string(what) + ": " + before + " written, " + after + " read back");
    };
    compare("geometries", std::to_string(written.geometries), std::to_string(readBack.geometries));
    compare("triangles", std::to_string(written.triangles), std::to_string(readBack.triangles));
    compare("vertices", std::to_string(written.vertices), std::to_string(readBack.vertices));
    compare("textures", listed(written.textures), listed(readBack.textures));
    for (const std::string& defect : readBack.defects)
        if (!listedIn(written.defects, defect)) differences.push_back("read back, not written: " + defect);
    for (const std::string& defect : written.defects)
        if (!listedIn(readBack.defects, defect)) differences.push_back("written, not read back: " + defect);
    return differences;
}
