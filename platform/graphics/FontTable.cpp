#include "platform/graphics/FontTable.hpp"

namespace plat {

namespace {

// The system font first, then its bold face.
constexpr FontFace kFaces[] = {
    { ".HelveticaNeueUI", ".Helvetica NeueUI", false },
    { ".HelveticaNeueUI-Bold", ".Helvetica NeueUI", true },
    { "Helvetica", "Helvetica", false },
    { "Helvetica-Bold", "Helvetica", true },
    { "HelveticaNeue", "Helvetica Neue", false },
    { "HelveticaNeue-Bold", "Helvetica Neue", true },
    // Layouts also ask for the regular face by its family name.
    { "Helvetica Neue", "Helvetica Neue", false },
};

}

const FontFace* FontTable::find(std::string_view name)
{
    for (const FontFace& face : kFaces)
        if (face.name == name)
            return &face;
    return nullptr;
}

const FontFace& FontTable::systemFace(bool bold)
{
    return kFaces[bold ? 1 : 0];
}

}
