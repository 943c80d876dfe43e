// Turns one shading set's corner records and triangles into an indexed geometry.
#include <osg/Array>
#include <osg/BufferObject>
#include <osg/PrimitiveSet>
#include <osg/StateSet>

#include <cstddef>
#include <vector>

#include "export/RunLog.h"
#include "mesh/SetBuild.h"
#include "plugin/OSGTranslator.h"

namespace {
// 3·T indices fit 16 bits up to T = 21845; vertex numbers are below 3·T.
const std::size_t kMaxShortIndices = 65535;

// Moves the texture and its environment from unit 0 to the unit of its UV set.
void onTextureUnit(osg::StateSet& stateSet, unsigned int unit) {
    osg::ref_ptr<osg::StateAttribute> texture = stateSet.getTextureAttribute(0, osg::StateAttribute::TEXTURE);
    osg::ref_ptr<osg::StateAttribute> texEnv = stateSet.getTextureAttribute(0, osg::StateAttribute::TEXENV);
    if (!texture.valid()) return;
    stateSet.removeTextureAttribute(0, texture.get());
    stateSet.setTextureAttributeAndModes(unit, texture.get(), osg::StateAttribute::ON);
    if (texEnv.valid()) {
        stateSet.removeTextureAttribute(0, texEnv.get());
        stateSet.setTextureAttribute(unit, texEnv.get(), osg::StateAttribute::OFF);
    }
}
}  // namespace

osg::ref_ptr<osg::Geometry> OSGTranslator::createOSGGeometry_DuplicateCoords(MFnMesh& /* mesh */, SetBuild& build,
                                                                             Material& material) {
    log_file << "OSGGeometry creating started (duplicate coords mode)." << std::endl;
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry();
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    geometry->setDataVariance(osg::Object::STATIC);

    // Filled here, or by a worker once the geometry is made; nothing reads them before
    // the workers are done.
    const bool here = !build.beside;
    build.vertices = new osg::Vec3Array();
    build.normals = new osg::Vec3Array();
    build.texCoords = new osg::Vec2Array();
    if (build.extras.colors()) build.colors = new osg::Vec4Array();
    for (unsigned int s = 0; s < build.extras.moreUVSets(); ++s) build.moreTexCoords.push_back(new osg::Vec2Array());
    log_file << "0 " << std::endl;
    if (here) fillVertices(build);
    log_file << "1 " << std::endl;

    const bool shortIndices = use_short_if_possible && build.corners <= kMaxShortIndices;
    osg::ref_ptr<osg::DrawElements> indices;
    if (shortIndices)
        indices = build.shortIndices = new osg::DrawElementsUShort(osg::PrimitiveSet::TRIANGLES);
    else
        indices = build.indices = new osg::DrawElementsUInt(osg::PrimitiveSet::TRIANGLES);
    if (here) fillIndices(build);
    log_file << "2 " << std::endl;

    // The one vertex buffer object that the geometry shares among its per-vertex arrays
    // (the overall colour has none), and the element buffer object of the index list,
    // given to them in the order the geometry would give them: it would look through
    // all its arrays for one at every array.
    osg::ref_ptr<osg::VertexBufferObject> arrayBuffer = new osg::VertexBufferObject();
    build.vertices->setVertexBufferObject(arrayBuffer.get());
    geometry->setVertexArray(build.vertices.get());
    build.normals->setVertexBufferObject(arrayBuffer.get());
    geometry->setNormalArray(build.normals.get(), osg::Array::BIND_PER_VERTEX);
    build.texCoords->setVertexBufferObject(arrayBuffer.get());
    geometry->setTexCoordArray(0, build.texCoords.get());
    for (unsigned int s = 0; s < build.moreTexCoords.size(); ++s) {
        build.moreTexCoords[s]->setVertexBufferObject(arrayBuffer.get());
        geometry->setTexCoordArray(s + 1, build.moreTexCoords[s].get());
    }
    indices->setElementBufferObject(new osg::ElementBufferObject());
    geometry->addPrimitiveSet(indices.get());

    const float* color = material.color;
    log_file << "color : " << colorTexts.of(material.color) << std::endl;
    if (build.colors.valid()) {
        build.colors->setVertexBufferObject(arrayBuffer.get());
        geometry->setColorArray(build.colors.get(), osg::Array::BIND_PER_VERTEX);
    } else {
        osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array();
        colors->push_back(osg::Vec4(color[0], color[1], color[2], 1.0f));
        geometry->setColorArray(colors.get(), osg::Array::BIND_OVERALL);
    }
    log_file << "3 " << std::endl;

    osg::ref_ptr<osg::StateSet> stateSet = createStateSetWithTexture(material.textureFileName, texture_repeat_mode);
    if (material.textureUnit != 0) onTextureUnit(*stateSet, material.textureUnit);
    if (materials) addLitMaterial(*stateSet, material);
    if (stateSet.valid()) geometry->setStateSet(stateSet.get());
    log_file << "4 " << std::endl;
    log_file << "5 geometry created." << std::endl;
    return geometry;
}
