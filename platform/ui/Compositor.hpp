#pragma once

#include "platform/core/Error.hpp"
#include "platform/graphics/Image.hpp"

#include <filesystem>

typedef struct _cairo cairo_t;

namespace plat {

class GraphicsContext;
class Layer;
class View;

// Renders a tree of views and layers into a picture: backgrounds, contents
// (what views drew, images, what a view presents by itself), gradient
// layers, borders, corner radii, masks to bounds, opacity and shadows, each
// layer through its transform. Transforms with perspective are drawn
// flattened: each layer is drawn through the affine map that puts three of
// its corners where the perspective puts them.
class Compositor {
public:
    // Lays out and draws whatever is due, then renders the view and what is
    // in it as it shows in its own bounds (its position and transform left
    // out) at `scale` pixels per point; 0 takes the view's content scale.
    static Image snapshot(View& view, double scale = 0);
    static Image snapshotLayer(Layer& layer, double scale = 1);
    // The same into a context's user space, the layer's bounds at its origin.
    static void renderInContext(Layer& layer, GraphicsContext& context);
    // The snapshot as a PNG file, written atomically.
    static bool writePNG(View& view, const std::filesystem::path& path, double scale = 0, Error* error = nullptr);

private:
    static void render(cairo_t* cairo, Layer& layer, double scale, bool isRoot);
    static void drawBody(cairo_t* cairo, Layer& layer, double scale);
    static bool renderProjected(cairo_t* cairo, Layer& layer, double scale);
};

}
