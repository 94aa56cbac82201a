#pragma once

#include <memory>
#include <string>

// The look of a popover bubble: the pictures it is drawn from and the bands
// around its content.
struct PoPopoverContainerViewProperties {
    std::string bgImageName;
    std::string upArrowImageName;
    std::string downArrowImageName;
    std::string leftArrowImageName;
    std::string rightArrowImageName;
    // How far the visible bubble lies inside the background picture on each
    // side; the arrow overlaps this band.
    double topBgMargin { 0 };
    double bottomBgMargin { 0 };
    double leftBgMargin { 0 };
    double rightBgMargin { 0 };
    // The fixed corners of the stretchable background.
    int topBgCapSize { 0 };
    int leftBgCapSize { 0 };
    double leftContentMargin { 0 };
    double rightContentMargin { 0 };
    double topContentMargin { 0 };
    double bottomContentMargin { 0 };
    // Least distance between the arrow and the bubble's corners.
    double arrowMargin { 0 };

    // The simple bubble every popover uses unless told otherwise.
    static std::shared_ptr<PoPopoverContainerViewProperties> defaultProperties();
};
