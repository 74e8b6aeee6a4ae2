#pragma once
// A parsed SVG picture. So far only its size in user units, which drawing
// and baking read; its elements and gradients come with the SVG reader.
#include "Foundation/Core/Base.h"

namespace foundation::vg::svg
{

class SVGDocument
{
public:
    SVGDocument() = default;
    SVGDocument(float width_, float height_) : width(width_), height(height_) {}

    float width = 0.0f;
    float height = 0.0f;
};

} // namespace foundation::vg::svg
