// Turns one shading set's corner records and triangles into an indexed geometry.
#include <osg/Array>
#include <osg/PrimitiveSet>

#include <cstdint>
#include <vector>

#include "export/RunLog.h"
#include "mesh/VertexTable.h"
#include "plugin/OSGTranslator.h"

namespace {
// 3·T indices fit 16 bits up to T = 21845; vertex numbers are below 3·T.
const std::size_t kMaxShortIndices = 65535;

// The record numbers of the corners become vertex numbers.
template <class Index>
void renumber(std::vector<Index>& indices, const std::vector<std::uint32_t>& cornerRecords,
              const std::vector<std::uint32_t>& rank) {
    indices.resize(cornerRecords.size());
    for (std::size_t i = 0; i < cornerRecords.size(); ++i) indices[i] = static_cast<Index>(rank[cornerRecords[i]]);
}

// The triangles' index list, of 16-bit indices when shortIndices. A 32-bit list takes
// over the corner list's storage, which spares a second list of the same size.
osg::ref_ptr<osg::DrawElements> indexList(bool shortIndices, std::vector<std::uint32_t>& cornerRecords,
                                          const std::vector<std::uint32_t>& rank) {
    if (shortIndices) {
        osg::ref_ptr<osg::DrawElementsUShort> list = new osg::DrawElementsUShort(osg::PrimitiveSet::TRIANGLES);
        renumber<GLushort>(list->asVector(), cornerRecords, rank);
        return list;
    }
    osg::ref_ptr<osg::DrawElementsUInt> list = new osg::DrawElementsUInt(osg::PrimitiveSet::TRIANGLES);
    std::vector<GLuint>& indices = list->asVector();
    indices.swap(cornerRecords);
    renumber<GLuint>(indices, indices, rank);
    return list;
}
}  // namespace

osg::ref_ptr<osg::Geometry> OSGTranslator::createOSGGeometry_DuplicateCoords(
    MFnMesh& /* mesh */, std::vector<VertexAttributes>& uniqueRecords, std::vector<std::uint32_t>& cornerRecords,
    Material& material) {
    log_file << "OSGGeometry creating started (duplicate coords mode)." << std::endl;
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry();
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    geometry->setDataVariance(osg::Object::STATIC);

    const std::size_t n = uniqueRecords.size();
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array(n);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array(n);
    osg::ref_ptr<osg::Vec2Array> texCoords = new osg::Vec2Array(n);
    log_file << "0 " << std::endl;

    // Vertices are numbered in record order, not in order of first use.
    const std::vector<std::uint32_t> rank = recordRanks(uniqueRecords);
    for (std::size_t i = 0; i < n; ++i) {
        const VertexAttributes& record = uniqueRecords[i];
        const std::uint32_t k = rank[i];
        (*vertices)[k].set(record.position[0], record.position[1], record.position[2]);
        (*normals)[k].set(record.normal[0], record.normal[1], record.normal[2]);
        (*texCoords)[k].set(record.texCoord[0], record.texCoord[1]);
    }
    log_file << "1 " << std::endl;

    const bool shortIndices = use_short_if_possible && cornerRecords.size() <= kMaxShortIndices;
    const osg::ref_ptr<osg::DrawElements> indices = indexList(shortIndices, cornerRecords, rank);
    log_file << "2 " << std::endl;

    geometry->setVertexArray(vertices.get());
    geometry->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
    geometry->setTexCoordArray(0, texCoords.get());
    geometry->addPrimitiveSet(indices.get());

    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array();
    const float* color = material.color;
    log_file << "color : " << static_cast<double>(color[0]) << ", " << static_cast<double>(color[1]) << ", "
             << static_cast<double>(color[2]) << std::endl;
    colors->push_back(osg::Vec4(color[0], color[1], color[2], 1.0f));
    geometry->setColorArray(colors.get(), osg::Array::BIND_OVERALL);
    log_file << "3 " << std::endl;

    osg::ref_ptr<osg::StateSet> stateSet = createStateSetWithTexture(material.textureFileName, texture_repeat_mode);
    if (materials) addLitMaterial(*stateSet, material);
    if (stateSet.valid()) geometry->setStateSet(stateSet.get());
    log_file << "4 " << std::endl;
    log_file << "5 " << "geometry created." << std::endl;
    return geometry;
}
