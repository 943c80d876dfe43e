#include "tool_test_support.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/NodeVisitor>
#include <osg/PrimitiveSet>
#include <osg/Texture>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

std::string modelPath(const std::string& name) { return std::string(MODELS_DIR) + "/" + name; }

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct UnwrittenFifo::Watch {
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
    std::thread thread;
};

UnwrittenFifo::UnwrittenFifo(const std::string& path, double patience) : watch_(std::make_unique<Watch>()) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path);
    Watch& watch = *watch_;
    watch.thread = std::thread([&watch, path, patience] {
        std::unique_lock<std::mutex> lock(watch.mutex);
        if (watch.ended.wait_for(lock, std::chrono::duration<double>(patience), [&] { return watch.over; })) return;
        // Fails (ENXIO) unless a reader waits in its open.
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
    });
}

UnwrittenFifo::~UnwrittenFifo() {
    {
        std::lock_guard<std::mutex> lock(watch_->mutex);
        watch_->over = true;
    }
    watch_->ended.notify_all();
    watch_->thread.join();
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "osghost-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

pid_t startOsghost(const std::vector<std::string>& args, const std::string& cwd, int outFd, int errFd) {
    std::vector<std::string> argv{OSGHOST_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);  // as a shell starts it; an ignored signal would be inherited
        if (chdir(cwd.c_str()) != 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(127);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    return pid;
}

RunResult runOsghost(const std::vector<std::string>& args, const std::string& cwd) {
    const std::string outPath = cwd + "/.osghost-stdout", errPath = cwd + "/.osghost-stderr";
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) throw std::runtime_error("cannot create the output files in " + cwd);
    const pid_t pid = startOsghost(args, cwd, out, err);
    close(out);
    close(err);
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

namespace {

std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The same reading of colour and texture as the importer: diffuse, else base colour.
void readMaterial(const aiMaterial& material, TriangleGroup& group) {
    aiColor4D color(0.5f, 0.5f, 0.5f, 1.0f);
    if (material.Get(AI_MATKEY_COLOR_DIFFUSE, color) != AI_SUCCESS) material.Get(AI_MATKEY_BASE_COLOR, color);
    group.color = {color.r, color.g, color.b};
    aiString path;
    if (material.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ||
        material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS)
        group.texture = baseName(path.C_Str());
}

osg::Vec3d transformed(const aiMatrix4x4& m, const aiVector3D& v) {
    const double x = v.x, y = v.y, z = v.z;
    return {m.a1 * x + m.a2 * y + m.a3 * z + m.a4, m.b1 * x + m.b2 * y + m.b3 * z + m.b4,
            m.c1 * x + m.c2 * y + m.c3 * z + m.c4};
}

void collect(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parentWorld,
             std::vector<TriangleGroup>& groups) {
    const aiMatrix4x4 world = parentWorld * node.mTransformation;
    std::map<unsigned int, TriangleGroup> byMaterial;
    for (unsigned int i = 0; i < node.mNumMeshes; ++i) {
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
        TriangleGroup& group = byMaterial[mesh.mMaterialIndex];
        group.where = std::string(node.mName.C_Str()) + " / material " + std::to_string(mesh.mMaterialIndex);
        readMaterial(*scene.mMaterials[mesh.mMaterialIndex], group);
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices < 3) continue;
            if (face.mNumIndices != 3) throw std::runtime_error("modelTriangles: a face is not a triangle");
            Triangle triangle;
            for (int k = 0; k < 3; ++k) {
                const unsigned int v = face.mIndices[k];
                triangle[k].position = transformed(world, mesh.mVertices[v]);
                if (mesh.HasTextureCoords(0)) triangle[k].uv = {mesh.mTextureCoords[0][v].x, mesh.mTextureCoords[0][v].y};
            }
            group.triangles.push_back(triangle);
        }
    }
    for (auto& [material, group] : byMaterial)
        if (!group.triangles.empty()) groups.push_back(std::move(group));
    for (unsigned int i = 0; i < node.mNumChildren; ++i) collect(scene, *node.mChildren[i], world, groups);
}

class GeometryCollector : public osg::NodeVisitor {
public:
    GeometryCollector() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Drawable& drawable) override {
        if (const osg::Geometry* geometry = drawable.asGeometry()) groups.push_back(read(*geometry, groups.size() + 1));
    }
    std::vector<TriangleGroup> groups;

private:
    static TriangleGroup read(const osg::Geometry& geometry, std::size_t number) {
        TriangleGroup group;
        group.where = "geometry " + std::to_string(number);
        const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
        const auto* uvs = dynamic_cast<const osg::Vec2Array*>(geometry.getTexCoordArray(0));
        const auto* colors = dynamic_cast<const osg::Vec4Array*>(geometry.getColorArray());
        if (colors && !colors->empty()) group.color = {(*colors)[0].r(), (*colors)[0].g(), (*colors)[0].b()};
        group.textures = geometryTextures(geometry);
        for (const TextureSummary& texture : group.textures)
            if (texture.unit == 0) group.texture = texture.image;
        for (unsigned int p = 0; vertices && p < geometry.getNumPrimitiveSets(); ++p) {
            const osg::PrimitiveSet& set = *geometry.getPrimitiveSet(p);
            if (set.getMode() != GL_TRIANGLES) continue;
            for (unsigned int i = 0; i + 2 < set.getNumIndices(); i += 3) {
                Triangle triangle;
                for (unsigned int k = 0; k < 3; ++k) {
                    const unsigned int v = set.index(i + k);
                    triangle[k].position = osg::Vec3d((*vertices).at(v));
                    if (uvs) triangle[k].uv = (*uvs).at(v);
                }
                group.triangles.push_back(triangle);
            }
        }
        return group;
    }
};

bool near(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(a)); }

bool sameTriangles(const TriangleGroup& a, const TriangleGroup& b) {
    if (a.triangles.size() != b.triangles.size() || a.texture != b.texture || a.color != b.color) return false;
    for (std::size_t t = 0; t < a.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) {
                if (!near(a.triangles[t][k].position[c], b.triangles[t][k].position[c])) return false;
                if (c < 2 && a.triangles[t][k].uv[c] != b.triangles[t][k].uv[c]) return false;
            }
    return true;
}

std::string describe(const TriangleGroup& g) {
    std::ostringstream text;
    text << g.where << ": " << g.triangles.size() << " triangles, color " << g.color[0] << " " << g.color[1] << " "
         << g.color[2] << ", texture \"" << g.texture << "\"";
    for (const TextureSummary& texture : g.textures) text << " " << describeTexture(texture, true);
    if (!g.triangles.empty())
        text << ", first corner " << g.triangles[0][0].position.x() << " " << g.triangles[0][0].position.y() << " "
             << g.triangles[0][0].position.z();
    return text.str();
}

}  // namespace

std::vector<TriangleGroup> modelTriangles(const std::string& path, bool triangulate) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, triangulate ? unsigned(aiProcess_Triangulate) : 0u);
    if (!scene) throw std::runtime_error("modelTriangles: " + std::string(importer.GetErrorString()));
    std::vector<TriangleGroup> groups;
    collect(*scene, *scene->mRootNode, aiMatrix4x4(), groups);
    return groups;
}

std::vector<TextureSummary> defaultExportTextures(const std::string& image) {
    if (image.empty()) return {};
    TextureSummary texture;
    texture.on = true;
    texture.wrap = {osg::Texture::REPEAT, osg::Texture::REPEAT, osg::Texture::REPEAT};
    texture.environment = "REPLACE";
    texture.image = image;
    texture.content = ImageContent::NoPixels;
    return {texture};
}

std::vector<TriangleGroup> exportedTriangles(const osg::Node& root) {
    GeometryCollector collector;
    const_cast<osg::Node&>(root).accept(collector);
    return collector.groups;
}

std::string compareGroups(const std::vector<TriangleGroup>& expected, const std::vector<TriangleGroup>& exported) {
    std::vector<bool> used(exported.size(), false);
    std::string problems;
    for (const TriangleGroup& want : expected) {
        bool found = false;
        for (std::size_t i = 0; i < exported.size() && !found; ++i) {
            if (used[i] || !sameTriangles(want, exported[i])) continue;
            used[i] = found = true;
            for (const std::string& line :
                 textureDifferences(exported[i].where, defaultExportTextures(want.texture), exported[i].textures))
                problems += line + "\n";
        }
        if (!found) problems += "missing: " + describe(want) + "\n";
    }
    for (std::size_t i = 0; i < exported.size(); ++i)
        if (!used[i]) problems += "left over: " + describe(exported[i]) + "\n";
    return problems;
}
