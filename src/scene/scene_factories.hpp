#pragma once

#include "scene/records.hpp"

#include <string>
#include <string_view>

namespace velmora {

// Last component of a path, "/" and "\" both taken as separators.
std::string fileNameOf(std::string_view path);

SurfacePoints fullFramePoints();

// The largest rectangle of the source's aspect centred in the output.
// sourceAspect and outputAspect are width / height.
SurfacePoints aspectFittedPoints(double sourceAspect, double outputAspect);

// Where the k-th new surface (k = surfaces before adding, from 0) is placed:
// a 0.6 square stepping by 0.04 so new surfaces never hide each other exactly.
SurfacePoints placementPoints(std::size_t k);

Surface newSurface(std::string id, std::string name, bool muted, SurfacePoints points);
ExclusionZone newZone(std::string id, std::string name);
SurfaceMask newShapeMask();

// "Surface N" / "Zone N", N being the count before adding plus one.
std::string defaultSurfaceName(std::size_t countBefore);
std::string defaultZoneName(std::size_t countBefore);

SurfaceSource noneSource();
SurfaceSource videoSource(std::string path);
SurfaceSource imageSource(std::string path);
SurfaceSource colorSource(std::string color);
SurfaceSource fractalSource(std::string fractalId, FractalParams params);
// A live input; without a name it is listed by its address.
SurfaceSource liveSource(std::string url, std::string name, LiveLossMode onLoss = LiveLossMode::Dim);

// Copies with a new id, the name followed by " copie" and shifted by 0.04 on
// both axes so the copy is visibly apart from its original.
Surface duplicateSurface(const Surface& surface, std::string newId);
ExclusionZone duplicateZone(const ExclusionZone& zone, std::string newId);

// The scene of the very first start: a triptych of three generators.
Scene demoScene();

} // namespace velmora
