/*
 * Gives the feedback widgets their shared helpers: pictures loaded by file name from the main
 * bundle, preferring the "@2x" file on screens of scale above 1; text looked up in the "Ideawell"
 * strings table; one process-wide set of screen makers; and a push onto a controller's navigation
 * stack. The functions share no state except the makers, which live until the program ends.
 */
#include "src/feedback/ui/FdViewSupport.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"

plat::Image fdImageNamed(std::string_view fileName)
{
    const plat::Bundle& bundle = plat::Bundle::main();
    std::string name(fileName);
    std::string stem = name;
    std::string extension;
    // Splits at the last dot, so "a.b.png" gives stem "a.b" and extension ".png"; a name with no
    // dot keeps the whole name as stem and an empty extension.
    if (auto dot = name.rfind('.'); dot != std::string::npos) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    double scale = plat::Screen::mainScreen().scale();
    if (scale > 1) {
        if (auto path = bundle.pathForResource(stem + "@2x" + extension, "")) {
            if (auto image = plat::Image::fromFile(*path, 2))
                return *image;
        }
    }
    if (auto path = bundle.pathForResource(name, "")) {
        if (auto image = plat::Image::fromFile(*path))
            return *image;
    }
    plat::logWarning("feedback picture missing: " + name);
    return {};
}

std::string fdLocalized(std::string_view english) { return plat::Bundle::main().localizedString(english, "", "Ideawell"); }

FdScreenMakers& FdScreenMakers::shared()
{
    // A function-local static is built on the first call and kept for the life of the program, so
    // every caller edits the same makers.
    static FdScreenMakers makers;
    return makers;
}

void fdPushScreen(plat::ViewController* controller, std::shared_ptr<plat::ViewController> screen)
{
    if (!controller || !screen)
        return;
    // A controller outside any navigation controller gets nothing, and the screen is released.
    if (auto* navigation = controller->navigationController())
        navigation->pushViewController(std::move(screen), true);
}
