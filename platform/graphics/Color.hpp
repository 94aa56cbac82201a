#pragma once

namespace plat {

// A colour as straight (not premultiplied) red, green, blue and alpha, each
// from 0 to 1.
struct Color {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double alpha { 1 };

    static Color withRed(double red, double green, double blue, double alpha = 1) { return { red, green, blue, alpha }; }
    // A grey of that white level.
    static Color withWhite(double white, double alpha = 1) { return { white, white, white, alpha }; }
    // Hue, saturation and brightness from 0 to 1; a hue of 1 is red again.
    static Color withHue(double hue, double saturation, double brightness, double alpha = 1);

    static Color blackColor() { return withWhite(0); }
    static Color darkGrayColor() { return withWhite(1.0 / 3); }
    static Color grayColor() { return withWhite(0.5); }
    static Color lightGrayColor() { return withWhite(2.0 / 3); }
    static Color whiteColor() { return withWhite(1); }
    static Color clearColor() { return withWhite(0, 0); }
    static Color redColor() { return { 1, 0, 0, 1 }; }
    static Color greenColor() { return { 0, 1, 0, 1 }; }
    static Color blueColor() { return { 0, 0, 1, 1 }; }
    static Color cyanColor() { return { 0, 1, 1, 1 }; }
    static Color yellowColor() { return { 1, 1, 0, 1 }; }
    static Color magentaColor() { return { 1, 0, 1, 1 }; }
    static Color orangeColor() { return { 1, 0.5, 0, 1 }; }
    static Color purpleColor() { return { 0.5, 0, 0.5, 1 }; }
    static Color brownColor() { return { 0.6, 0.4, 0.2, 1 }; }

    Color withAlphaComponent(double newAlpha) const { return { red, green, blue, newAlpha }; }

    bool operator==(const Color&) const = default;
};

}
