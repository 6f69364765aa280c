#pragma once

// A surface that has not been shaped by hand takes its new picture's
// proportions once the picture's size is known. The fit belongs to the
// change that set the picture: it joins that undo step (or, when other
// steps came in between, as with several files dropped at once, makes one
// of its own), and a size that a player reports again after an undo or a
// redo (or a load) fits nothing, so it never empties the redo history.
//
// Threading: interface thread only, like the store it watches.

#include "scene/scene_store.hpp"

#include <functional>
#include <optional>
#include <map>
#include <string>

namespace velmora {

class PictureFit {
public:
    // `outputAspect`: the output's width over its height, nothing while unknown.
    PictureFit(SceneStore& store, std::function<std::optional<double>()> outputAspect);
    ~PictureFit();
    PictureFit(const PictureFit&) = delete;
    PictureFit& operator=(const PictureFit&) = delete;

    // A player or image loader has the picture's size.
    void sizeKnown(const std::string& surfaceId, int width, int height);

private:
    void sceneChanged(const Scene& before, const Scene& after);

    SceneStore& store_;
    std::function<std::optional<double>()> outputAspect_;
    std::size_t subscription_ = 0;
    // Surfaces whose picture was just set, with the latest undo entry the
    // setting made (the scene before it).
    std::map<std::string, ScenePtr> awaiting_;
};

} // namespace velmora
